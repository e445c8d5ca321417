// The language dialog's texts: for each language the English description
// and the three check-box labels in that language. Each label sentence
// ends with ".", the ideographic full stop or the Devanagari danda, and
// holds no other of them, so SplitFirstSentence takes them apart.
#include "ui/panels/langdlg.h"

// The header's extern declaration gives this array external linkage; without it a const at
// namespace scope would be private to this file and langdlg.cpp could not link to it. The text is
// shown whole and is not split, so it may hold as many full stops as it needs. Adjacent literals
// are joined with nothing between them, hence the space that ends a piece where a word follows.
// The translations below are separate copies: a change of meaning here has to be carried into each
// of them by hand.
const char kLanguageDescription[] =
    "Change the Language control to select machine translations of hover-over tooltips, or select the "
    "original English. Tooltips give important information throughout Quillmere, and you can always see the "
    "original text by holding shift or control before hovering. You can have translated menus also, and if "
    "your language is compact, a translated overall user interface. You can change the settings in the "
    "Preferences.";
// Also the fallback for a language without a record or with empty labels. SplitFirstSentence is
// called three times: the first call takes 37 bytes, up to and including the "." after
// "interface", and drops the space that follows; the second takes the 16 bytes of "Translate
// menus."; the third takes the rest and leaves nothing. The closing "." matters: without it the
// last call would fall through to the first space and label the box just "Translate ". A fourth
// sentence would not be shown, and with only two the script box would get an empty label.
const char kLanguageLabels[] =
    "Translate much of the user interface. Translate menus. Translate script names.";

namespace {

// The text marks are matched as UTF-8 bytes, so these literals must reach the program as UTF-8. A
// "." inside a Chinese, Japanese or Hindi label would be cut on before that script's own mark, and
// the Thai labels carry "." because a space would otherwise split them. Keep the comma between
// description and labels: without it the two literals join and labels becomes null, which
// SetLanguageTexts dereferences. Names must equal the titles of translation files in spelling and
// case. Names and codes are unique here, so the order does not affect a lookup.
const LanguageRecord kRecords[] = {
    {"en", "English", kLanguageDescription, kLanguageLabels},
    {"zh", "Chinese",
     "更改“语言”控件以选择悬停工具提示的机器翻译，或选择原始英文。工具提示在整个 Quillmere "
     "中提供重要信息，您可以在悬停前按住 Shift 或 Control 键随时查看原文。您还可以使用翻译后的菜单；"
     "如果您的语言较紧凑，还可以使用翻译后的整个用户界面。您可以在“偏好设置”中更改这些设置。",
     "翻译大部分用户界面。翻译菜单。翻译脚本名称。"},
    {"hr", "Croatian",
     "Promijenite kontrolu Jezik da biste odabrali strojne prijevode opisa alata koji se pojavljuju pri "
     "prelasku mišem ili odaberite izvorni engleski. Opisi alata daju važne informacije u cijelom "
     "Quillmereu, a izvorni tekst uvijek možete vidjeti ako prije prelaska mišem držite Shift ili Control. "
     "Možete imati i prevedene izbornike, a ako je vaš jezik sažet, i prevedeno cijelo korisničko sučelje. "
     "Postavke možete promijeniti u Postavkama.",
     "Prevedi veći dio korisničkog sučelja. Prevedi izbornike. Prevedi nazive skripti."},
    {"cs", "Czech",
     "Změňte ovládací prvek Jazyk a vyberte strojové překlady popisků zobrazovaných při najetí myší, nebo "
     "vyberte původní angličtinu. Popisky poskytují důležité informace v celém Quillmere a původní text "
     "můžete vždy zobrazit, když před najetím myší podržíte Shift nebo Control. Můžete mít také přeložené "
     "nabídky, a pokud je váš jazyk úsporný, i přeložené celé uživatelské rozhraní. Nastavení můžete "
     "změnit v Předvolbách.",
     "Přeložit většinu uživatelského rozhraní. Přeložit nabídky. Přeložit názvy skriptů."},
    {"da", "Danish",
     "Skift Sprog-kontrollen for at vælge maskinoversættelser af værktøjstip, der vises, når musen holdes "
     "over et element, eller vælg det oprindelige engelske. Værktøjstip giver vigtige oplysninger overalt i "
     "Quillmere, og du kan altid se den oprindelige tekst ved at holde Shift eller Control nede, før du "
     "holder musen over. Du kan også få oversatte menuer, og hvis dit sprog er kompakt, en oversat "
     "brugerflade i det hele taget. Du kan ændre indstillingerne under Indstillinger.",
     "Oversæt det meste af brugerfladen. Oversæt menuer. Oversæt scriptnavne."},
    {"nl", "Dutch",
     "Wijzig de taalinstelling om machinevertalingen van de knopinfo bij het aanwijzen te kiezen, of kies "
     "het oorspronkelijke Engels. Knopinfo geeft overal in Quillmere belangrijke informatie, en u kunt altijd "
     "de oorspronkelijke tekst zien door Shift of Control ingedrukt te houden voordat u aanwijst. U kunt ook "
     "vertaalde menu's gebruiken en, als uw taal compact is, een volledig vertaalde gebruikersinterface. U "
     "kunt de instellingen wijzigen in de Voorkeuren.",
     "Vertaal een groot deel van de gebruikersinterface. Vertaal menu's. Vertaal scriptnamen."},
    {"ph", "Filipino",
     "Baguhin ang kontrol na Wika upang pumili ng mga makinang salin ng mga tooltip na lumalabas kapag "
     "itinapat ang mouse, o piliin ang orihinal na Ingles. Nagbibigay ang mga tooltip ng mahalagang "
     "impormasyon sa buong Quillmere, at palagi mong makikita ang orihinal na teksto sa pamamagitan ng "
     "pagpindot sa Shift o Control bago itapat ang mouse. Maaari ka ring magkaroon ng mga isinaling menu, at "
     "kung siksik ang iyong wika, isang isinaling kabuuang user interface. Maaari mong baguhin ang mga "
     "setting sa Preferences.",
     "Isalin ang karamihan ng user interface. Isalin ang mga menu. Isalin ang mga pangalan ng script."},
    {"fi", "Finnish",
     "Muuta Kieli-asetusta valitaksesi konekäännökset työkaluvihjeille, jotka näkyvät hiiren ollessa kohteen "
     "päällä, tai valitse alkuperäinen englanti. Työkaluvihjeet antavat tärkeää tietoa kaikkialla "
     "Quillmeressa, ja näet aina alkuperäisen tekstin pitämällä Shift- tai Control-näppäintä painettuna ennen "
     "kuin viet hiiren kohteen päälle. Voit käyttää myös käännettyjä valikoita, ja jos kielesi on tiivis, "
     "koko käyttöliittymää käännettynä. Voit muuttaa asetuksia Asetuksissa.",
     "Käännä suurin osa käyttöliittymästä. Käännä valikot. Käännä skriptien nimet."},
    {"fr", "French",
     "Modifiez le contrôle Langue pour choisir les traductions automatiques des infobulles affichées au "
     "survol, ou choisissez l'anglais d'origine. Les infobulles donnent des informations importantes dans "
     "tout Quillmere, et vous pouvez toujours voir le texte d'origine en maintenant Maj ou Ctrl enfoncée "
     "avant le survol. Vous pouvez aussi avoir des menus traduits et, si votre langue est compacte, une "
     "interface utilisateur entièrement traduite. Vous pouvez modifier ces réglages dans les Préférences.",
     "Traduire la plus grande partie de l'interface. Traduire les menus. Traduire les noms des scripts."},
    {"de", "German",
     "Ändern Sie die Einstellung Sprache, um maschinelle Übersetzungen der Tooltips zu wählen, die beim "
     "Darüberfahren mit der Maus erscheinen, oder wählen Sie das englische Original. Tooltips geben überall "
     "in Quillmere wichtige Hinweise, und Sie können den Originaltext jederzeit sehen, indem Sie vor dem "
     "Darüberfahren Umschalt oder Strg gedrückt halten. Sie können auch übersetzte Menüs verwenden und, wenn "
     "Ihre Sprache kompakt ist, eine vollständig übersetzte Benutzeroberfläche. Die Einstellungen können Sie "
     "in den Einstellungen ändern.",
     "Den Großteil der Benutzeroberfläche übersetzen. Menüs übersetzen. Skriptnamen übersetzen."},
    {"el", "Greek",
     "Αλλάξτε τη ρύθμιση Γλώσσα για να επιλέξετε μηχανικές μεταφράσεις των συμβουλών που εμφανίζονται όταν "
     "περνάτε το ποντίκι, ή επιλέξτε τα αρχικά Αγγλικά. Οι συμβουλές δίνουν σημαντικές πληροφορίες σε όλο το "
     "Quillmere, και μπορείτε πάντα να δείτε το αρχικό κείμενο κρατώντας πατημένο το Shift ή το Control πριν "
     "περάσετε το ποντίκι. Μπορείτε επίσης να έχετε μεταφρασμένα μενού και, αν η γλώσσα σας είναι συμπαγής, "
     "μεταφρασμένο όλο το περιβάλλον χρήσης. Μπορείτε να αλλάξετε τις ρυθμίσεις στις Προτιμήσεις.",
     "Μετάφραση του μεγαλύτερου μέρους του περιβάλλοντος. Μετάφραση των μενού. Μετάφραση των ονομάτων των "
     "σεναρίων."},
    {"hi", "Hindi",
     "माउस रखने पर दिखने वाले टूलटिप के मशीनी अनुवाद चुनने के लिए भाषा नियंत्रण बदलें, या मूल अंग्रेज़ी चुनें। "
     "टूलटिप पूरे Quillmere में महत्वपूर्ण जानकारी देते हैं, और माउस रखने से पहले Shift या Control दबाए रखकर "
     "आप हमेशा मूल पाठ देख सकते हैं। आप अनूदित मेनू भी रख सकते हैं, और यदि आपकी भाषा संक्षिप्त है, तो पूरा "
     "अनूदित उपयोगकर्ता इंटरफ़ेस भी। आप सेटिंग्स को Preferences में बदल सकते हैं।",
     "उपयोगकर्ता इंटरफ़ेस के अधिकांश भाग का अनुवाद करें। मेनू का अनुवाद करें। स्क्रिप्ट नामों का अनुवाद करें।"},
    {"it", "Italian",
     "Modifica il controllo Lingua per scegliere le traduzioni automatiche dei suggerimenti che compaiono al "
     "passaggio del mouse, oppure scegli l'inglese originale. I suggerimenti forniscono informazioni "
     "importanti in tutto Quillmere, e puoi sempre vedere il testo originale tenendo premuto Maiusc o Ctrl "
     "prima di passare con il mouse. Puoi avere anche i menu tradotti e, se la tua lingua è compatta, "
     "l'intera interfaccia utente tradotta. Puoi modificare le impostazioni nelle Preferenze.",
     "Traduci gran parte dell'interfaccia utente. Traduci i menu. Traduci i nomi degli script."},
    {"ja", "Japanese",
     "「言語」の設定を変更して、マウスを重ねたときに表示されるツールチップの機械翻訳を選ぶか、元の英語を"
     "選んでください。ツールチップは Quillmere 全体で重要な情報を示します。マウスを重ねる前に Shift キーか "
     "Control キーを押したままにすると、いつでも元の文を表示できます。メニューを翻訳することもでき、言語が"
     "簡潔であれば、ユーザーインターフェース全体を翻訳することもできます。設定は「環境設定」で変更できます。",
     "ユーザーインターフェースの大部分を翻訳する。メニューを翻訳する。スクリプト名を翻訳する。"},
    {"ko", "Korean",
     "언어 설정을 바꿔 마우스를 올렸을 때 나타나는 도구 설명의 기계 번역을 선택하거나 원래의 영어를 "
     "선택하십시오. 도구 설명은 Quillmere 전체에서 중요한 정보를 제공하며, 마우스를 올리기 전에 Shift 또는 "
     "Control 키를 누르고 있으면 언제든지 원문을 볼 수 있습니다. 메뉴도 번역할 수 있으며, 사용하는 언어가 "
     "간결하다면 사용자 인터페이스 전체도 번역할 수 있습니다. 설정은 환경설정에서 바꿀 수 있습니다.",
     "사용자 인터페이스 대부분 번역. 메뉴 번역. 스크립트 이름 번역."},
    {"no", "Norwegian",
     "Endre Språk-innstillingen for å velge maskinoversettelser av verktøytips som vises når du holder musen "
     "over et element, eller velg den opprinnelige engelske teksten. Verktøytips gir viktig informasjon "
     "overalt i Quillmere, og du kan alltid se originalteksten ved å holde inne Shift eller Control før du "
     "holder musen over. Du kan også få oversatte menyer, og hvis språket ditt er kompakt, et helt oversatt "
     "brukergrensesnitt. Du kan endre innstillingene under Innstillinger.",
     "Oversett det meste av brukergrensesnittet. Oversett menyer. Oversett skriptnavn."},
    {"pl", "Polish",
     "Zmień ustawienie Język, aby wybrać tłumaczenia maszynowe podpowiedzi wyświetlanych po najechaniu "
     "myszą, albo wybierz oryginalny angielski. Podpowiedzi zawierają ważne informacje w całym programie "
     "Quillmere, a oryginalny tekst możesz zawsze zobaczyć, przytrzymując Shift lub Control przed "
     "najechaniem myszą. Możesz mieć również przetłumaczone menu, a jeśli twój język jest zwięzły, także "
     "cały przetłumaczony interfejs użytkownika. Ustawienia możesz zmienić w Preferencjach.",
     "Tłumacz większość interfejsu użytkownika. Tłumacz menu. Tłumacz nazwy skryptów."},
    {"pt", "Portuguese",
     "Altere o controlo Idioma para escolher traduções automáticas das dicas que aparecem ao passar o rato, "
     "ou escolha o inglês original. As dicas dão informações importantes em todo o Quillmere, e pode sempre "
     "ver o texto original mantendo premida a tecla Shift ou Control antes de passar o rato. Também pode ter "
     "menus traduzidos e, se o seu idioma for compacto, toda a interface traduzida. Pode alterar as "
     "definições nas Preferências.",
     "Traduzir grande parte da interface. Traduzir menus. Traduzir nomes de scripts."},
    {"ro", "Romanian",
     "Schimbați controlul Limbă pentru a alege traducerile automate ale indicațiilor care apar la trecerea "
     "mouse-ului sau alegeți engleza originală. Indicațiile oferă informații importante în tot Quillmere și "
     "puteți vedea oricând textul original ținând apăsat Shift sau Control înainte de a trece cu mouse-ul. "
     "Puteți avea și meniuri traduse și, dacă limba dumneavoastră este compactă, întreaga interfață tradusă. "
     "Puteți schimba setările în Preferințe.",
     "Tradu cea mai mare parte a interfeței. Tradu meniurile. Tradu numele scripturilor."},
    {"ru", "Russian",
     "Измените параметр «Язык», чтобы выбрать машинный перевод всплывающих подсказок, или выберите исходный "
     "английский. Подсказки дают важные сведения во всём Quillmere, и вы всегда можете увидеть исходный "
     "текст, удерживая Shift или Control перед наведением указателя. Можно также перевести меню, а если ваш "
     "язык компактен, то и весь пользовательский интерфейс. Изменить параметры можно в настройках.",
     "Переводить большую часть интерфейса. Переводить меню. Переводить названия скриптов."},
    {"es", "Spanish",
     "Cambie el control Idioma para elegir traducciones automáticas de la información sobre herramientas que "
     "aparece al pasar el ratón, o elija el inglés original. La información sobre herramientas ofrece datos "
     "importantes en todo Quillmere, y siempre puede ver el texto original manteniendo pulsada la tecla Mayús "
     "o Control antes de pasar el ratón. También puede tener menús traducidos y, si su idioma es compacto, "
     "toda la interfaz de usuario traducida. Puede cambiar los ajustes en las Preferencias.",
     "Traducir gran parte de la interfaz de usuario. Traducir los menús. Traducir los nombres de los "
     "scripts."},
    {"sv", "Swedish",
     "Ändra inställningen Språk för att välja maskinöversättningar av de verktygstips som visas när du håller "
     "muspekaren över något, eller välj den ursprungliga engelskan. Verktygstips ger viktig information i "
     "hela Quillmere, och du kan alltid se originaltexten genom att hålla ned Skift eller Control innan du "
     "håller muspekaren över. Du kan även få översatta menyer och, om ditt språk är kompakt, ett helt "
     "översatt användargränssnitt. Du kan ändra inställningarna under Inställningar.",
     "Översätt större delen av användargränssnittet. Översätt menyer. Översätt skriptnamn."},
    {"th", "Thai",
     "เปลี่ยนตัวเลือกภาษาเพื่อเลือกคำแปลด้วยเครื่องของคำแนะนำที่แสดงเมื่อวางเมาส์ หรือเลือกภาษาอังกฤษต้นฉบับ "
     "คำแนะนำให้ข้อมูลสำคัญทั่วทั้ง Quillmere และคุณสามารถดูข้อความต้นฉบับได้เสมอโดยกด Shift หรือ Control "
     "ค้างไว้ก่อนวางเมาส์ คุณสามารถใช้เมนูที่แปลแล้วได้ด้วย และหากภาษาของคุณกะทัดรัด "
     "ก็สามารถใช้ส่วนติดต่อผู้ใช้ที่แปลทั้งหมดได้ คุณสามารถเปลี่ยนการตั้งค่าได้ในการกำหนดลักษณะ",
     "แปลส่วนติดต่อผู้ใช้ส่วนใหญ่. แปลเมนู. แปลชื่อสคริปต์."},
    {"tr", "Turkish",
     "Fareyle üzerine gelindiğinde görünen araç ipuçlarının makine çevirilerini seçmek için Dil denetimini "
     "değiştirin ya da özgün İngilizceyi seçin. Araç ipuçları Quillmere'in her yerinde önemli bilgiler verir "
     "ve üzerine gelmeden önce Shift veya Control tuşunu basılı tutarak özgün metni her zaman görebilirsiniz. "
     "Çevrilmiş menüler de kullanabilirsiniz ve diliniz kısa ifadeliyse kullanıcı arayüzünün tamamını "
     "çevrilmiş olarak kullanabilirsiniz. Ayarları Tercihler'den değiştirebilirsiniz.",
     "Kullanıcı arayüzünün çoğunu çevir. Menüleri çevir. Betik adlarını çevir."},
    {"uk", "Ukrainian",
     "Змініть параметр «Мова», щоб вибрати машинний переклад спливаючих підказок, або виберіть оригінальну "
     "англійську. Підказки дають важливі відомості в усьому Quillmere, і ви завжди можете побачити "
     "оригінальний текст, утримуючи Shift або Control перед наведенням вказівника. Можна також перекласти "
     "меню, а якщо ваша мова компактна, то й увесь інтерфейс користувача. Змінити параметри можна в "
     "налаштуваннях.",
     "Перекладати більшу частину інтерфейсу. Перекладати меню. Перекладати назви скриптів."},
    {"vi", "Vietnamese",
     "Thay đổi mục Ngôn ngữ để chọn bản dịch máy của chú giải công cụ hiện ra khi di chuột, hoặc chọn tiếng "
     "Anh gốc. Chú giải công cụ cung cấp thông tin quan trọng trong toàn bộ Quillmere, và bạn luôn có thể "
     "xem văn bản gốc bằng cách giữ Shift hoặc Control trước khi di chuột. Bạn cũng có thể dùng menu đã dịch, "
     "và nếu ngôn ngữ của bạn gọn, cả giao diện người dùng đã dịch. Bạn có thể thay đổi các thiết lập trong "
     "Tùy chọn.",
     "Dịch phần lớn giao diện người dùng. Dịch menu. Dịch tên script."},
};
// Derived from the array, so a record added or removed above changes the count with it. With
// 8-byte pointers a record of four takes 32 bytes, and the 26 records take 832, which gives 26.
// This works only on the array itself: the same division on TheLanguageRecords would measure a
// pointer and not the table. Being a compile-time constant, it can also initialise the global
// count below without any code having to run first.
constexpr int kRecordCount = sizeof kRecords / sizeof kRecords[0];

}  // namespace

// The pointer can be changed while the records behind it are const, so another table can be put in
// place but no record edited through it. RecordByName and RecordByCode read it afresh on each
// call, so a replacement takes effect at the next lookup, also in a dialog already open. Nothing
// here copies or frees a table: a replacement must outlive its use, and its labels must not be
// null, though they may be empty. Both this and the count have constant initialisers and are
// therefore set before any dynamic initialisation runs.
const LanguageRecord* TheLanguageRecords = kRecords;
// Goes with the pointer above and has to be changed together with it, as both lookups run from 0
// to one less than this number. Too large a count makes them read past the end of the table
// whenever nothing matches earlier; too small a count hides the last records. With 2, for example,
// only English and Chinese of the shipped table would be found, and choosing French would show an
// empty description with English labels. A count of 0 makes every lookup miss without touching the
// pointer.
int TheLanguageRecordCount = kRecordCount;

// Answers from the shipped table directly and not through TheLanguageRecords, so the result stays
// the same while another table is in place. That also makes it the way to restore the shipped one:
// assign the returned pointer to TheLanguageRecords and let count receive TheLanguageRecordCount.
// The count is written without a check, so a caller must pass a valid address even when it has no
// use for the number.
const LanguageRecord* LanguageRecords(int* count) {
  *count = kRecordCount;
  // The table has static storage: the pointer stays valid for the whole run, repeated calls give
  // the same address, and the caller must not free it. The strings inside are literals or the two
  // English arrays above, so they may be kept without copying as well. The first record is
  // English, and the last valid index is one less than the count; no empty record marks the end.
  return kRecords;
}
