// The script's UTF-8 functions ("utf8ord" ... "utf8from1252"), registered in
// every full interpreter after the other built-in functions.
#pragma once

class Tamsel;

void RegisterUtf8Functions(Tamsel* interp);
