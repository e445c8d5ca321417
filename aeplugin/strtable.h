// The plug-in's texts, by index.
#pragma once

enum StringId {
  StrID_NONE = 0,
  StrID_Name,
  StrID_Description,
  StrID_Err_LoadSuite,
  StrID_Err_FreeSuite,
  StrID_ImageParam_Name,
  StrID_FilterParam_Name,
  StrID_FilterParam_Choices,
  StrID_NUMTYPES
};

// The text of entry id; the empty text for an id outside the table.
const char* GetStringText(int id);
