// The listener's script-object words: a client reads and sets attributes of
// the scripting language's scene objects, calls their methods, creates and
// deletes scene elements, and runs script files. Values travel in tagged
// form: a type tag on top of the stack with its fields below it, and on the
// socket the quoted tag followed by its fields.
#pragma once

class QilI;
class Tamsel;
class TmsRef;
struct ListenerClient;

// A new value (reference count 0) from the tagged value on top of the
// stack, or null. Element tags take their row from depth 2 when it is an
// integer; a row outside its table gives null. The tag and its fields are
// popped, except for a tag that names no kind, which pops nothing.
TmsRef* ListenerPopScriptValue(ListenerClient* c, Tamsel* interp);
// Sends the value in tagged form: "NULL" -1 for none, "BADTYPE" for kinds
// and classes that have no tag.
void ListenerSendScriptValue(ListenerClient* c, TmsRef* value);
// A short-lived interpreter for one word, with the client's frame, axis
// mode, rotation order and recalc setting. Its errors go to the error log:
// a message box would hold up the client waiting on this thread.
Tamsel* ListenerNewInterpreter(ListenerClient* c, QilI* scene);

// The family of ListenerDispatchCommand that needs the interpreter and the
// script tools; false for a code it does not serve.
bool ListenerScriptCommand(ListenerClient* c, QilI* scene, int code);
// Whether a script menu command id (52000 to 55999) names an exporter,
// importer or tool of the catalogue.
bool ListenerScriptMenuIdExists(int id);
// Hands these to the listener (start-up, and tests that use them).
void InstallListenerScriptWords();
