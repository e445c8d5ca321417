#include "script/filefilter.h"

void AppendFileFilter(const char* description, const char* patterns, std::string* filter) {
  if (description && *description) {
    filter->append(description);
    filter->append(" Files");
  }
  filter->push_back('\0');
  if (patterns) filter->append(patterns);
  filter->push_back('\0');
}
