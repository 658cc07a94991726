// Host data files (.vxd): named host arrays, stored as JSON.
//
//     {"variables": {"<name>": <array>, ...}}
//
// A text and a logical are the JSON values of those kinds. Every other array is an object with one member:
//
//     {"double": [1.5]}    {"int32": 7}    {"string": ["a", "b"]}    {"cell": [<array>, ...]}
//     {"struct": {"fields": ["f", "g"], "elements": [[<array>, <array>], ...]}}
//     {"object": {"class": "<name>", "value": <array>}}
#pragma once

#include "services/Array.hpp"

#include <map>

namespace vxd_developer_api {

using Variables = std::map<std::string, vyArray, std::less<>>;

/// An open data file, which closes when it is destroyed.
using vxdFile = std::unique_ptr<const Variables>;

/// Null when the file is missing, unreadable or no data file.
vxdFile vxdOpen(const std::string& path);

/// Null when the file has no such variable.
matrix::unique_array vxdGetVariable(const vxdFile& file, std::string_view name);

/// Handle objects cannot be stored.
void vxdSave(const std::string& path, const Variables& variables);

} // namespace vxd_developer_api
