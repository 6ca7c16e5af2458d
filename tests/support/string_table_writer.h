// String-table files for tests: spreadsheet XML rows, plain or packed in a "ZXML" container.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TS50 {

// One spreadsheet row; each given cell becomes <Cell><Data>text</Data></Cell> (text as written: escape it).
std::string StringTableRow(const std::vector<std::string>& cells);
// A whole workbook around the rows.
std::string StringTableSheet(const std::string& rows);
// A workbook of label/text rows.
std::string StringTableXml(const std::vector<std::pair<std::string, std::string>>& rows);

// The zlib stream of the bytes.
std::string DeflateBytes(const std::string& bytes);
// A "ZXML" container with the given header sizes in front of the packed bytes, so that broken
// containers are made the same way as good ones.
std::string StringTableContainer(const std::string& packed, uint32_t packedSize, uint32_t unpackedSize);
// A correct "ZXML" container of the XML text.
std::string StringTableContainer(const std::string& xml);

}  // namespace TS50
