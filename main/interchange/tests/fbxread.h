// A strict reader of binary FBX files for the tests: it checks every
// record's end offset, the null records and the footer, inflates arrays,
// and gives the tree back as records (object names as "Class::Name"
// strings, as readers show them).
#pragma once

#include <string>
#include <vector>

#include "interchange/fbxtree.h"

bool ReadFbxBinary(const std::string& bytes, std::vector<FbxRecord>* out, int* version,
                   std::string* error);
std::string ReadFile(const std::string& path);

// Lookups over a read tree.
const FbxRecord* FindRecord(const std::vector<FbxRecord>& top, const std::string& name);
// The object records of "Objects" of that record name whose name value is
// "Class::name".
const FbxRecord* FindObject(const std::vector<FbxRecord>& top, const std::string& recordName,
                            const std::string& objectName);
// The P record of a Properties70 list of the record, or null.
const FbxRecord* FindP(const FbxRecord& object, const std::string& property);
// The objects connected to the id as children ("OO" or "OP"), with the
// property name of "OP" connections.
std::vector<std::pair<int64_t, std::string>> SourcesOf(const std::vector<FbxRecord>& top,
                                                       int64_t id);
const FbxRecord* ObjectById(const std::vector<FbxRecord>& top, int64_t id);
