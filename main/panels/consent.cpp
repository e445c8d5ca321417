// The one-time question whether crash and usage information may be sent.
#include "panels/crashreport.h"

#include "core/base/globals.h"
#include "panels/crashlayer/crashlayer.h"
#include "platform/dialog.h"
#include "prefs/prefids.h"
#include "prefs/wfpstore.h"
#include "prefs/wfprefs.h"

void AskCrashReportConsent(int ask) {
  int v = TheWFPrefs ? TheWFPrefs->GetInt(kPrefUploadConsent) : -1;
  // Consent is only ever the user's own recorded answer: the preference
  // starts unanswered, and the question is only worth asking where there is
  // a server to send to. Without a person to answer, the default button is
  // No: consent is never given on anyone's behalf.
  if (v < 0 && ask && TheWFPStore && TheWFPrefs && CrashReportServerConfigured()) {
    int answer = MessageBox(MainWindow,
                            "Can you help us all out by allowing Quillmere to upload crash and "
                            "anonymous usage information, to eliminate bugs and focus future "
                            "development? (You can change this later in the preferences.)",
                            "Quillmere", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    v = answer == IDYES ? 1 : 0;
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(v, kPrefUploadConsent);
    TheWFPStore->Accept("Upload consent");
  }
  ApplyCrashConsent(v);
}
