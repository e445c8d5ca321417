// The plain text of a Rich Text document, for showing the terms document
// where no program opens it.
#pragma once

#include <string>
#include <string_view>

// UTF-8 text: paragraphs and line breaks as "\n", tabs as "\t", \'hh bytes
// read as Windows-1252 and \uN characters (with their \ucN fallbacks
// skipped); font, colour and style tables, pictures and every "{\*" group
// are left out. Groups nested past 64 levels are left out too.
std::string RtfPlainText(std::string_view rtf);
