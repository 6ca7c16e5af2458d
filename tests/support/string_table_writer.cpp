/*
 * Builds string-table files in memory: cells become rows, rows a workbook, and the workbook either
 * stays plain XML or is compressed and put behind a header of a four-byte tag and two 32-bit
 * sizes. The one-argument StringTableContainer measures the real sizes and hands them to the other
 * overload, which writes whatever sizes it is given.
 */
#include "tests/support/string_table_writer.h"

#include <zlib.h>

namespace TS50 {
namespace {

void PutLittleEndian32(std::string* out, uint32_t value) {
  // Lowest byte first whatever the host's byte order: 0x0102 goes out as 02 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) *out += char((value >> shift) & 0xFF);
}

}  // namespace

std::string StringTableRow(const std::vector<std::string>& cells) {
  std::string row = "  <Row ss:AutoFitHeight=\"0\">\n";
  for (const std::string& cell : cells) row += "   <Cell><Data ss:Type=\"String\">" + cell + "</Data></Cell>\n";
  return row + "  </Row>\n";
}

std::string StringTableSheet(const std::string& rows) {
  return "<?xml version=\"1.0\"?>\n<Workbook><Worksheet ss:Name=\"Sheet1\">\n <Table>\n" + rows +
         " </Table>\n</Worksheet></Workbook>\n";
}

std::string StringTableXml(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string xml;
  for (const auto& [label, text] : rows) xml += StringTableRow({label, text});
  return StringTableSheet(xml);
}

std::string DeflateBytes(const std::string& bytes) {
  // compressBound is the worst case, so the output always fits; compress then sets size to the
  // real length, to which the string is cut.
  uLongf size = compressBound(bytes.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
           bytes.size());
  packed.resize(size);
  return packed;
}

std::string StringTableContainer(const std::string& packed, uint32_t packedSize, uint32_t unpackedSize) {
  std::string file = "ZXML";
  PutLittleEndian32(&file, packedSize);
  PutLittleEndian32(&file, unpackedSize);
  return file + packed;
}

std::string StringTableContainer(const std::string& xml) {
  const std::string packed = DeflateBytes(xml);
  return StringTableContainer(packed, uint32_t(packed.size()), uint32_t(xml.size()));
}

}  // namespace TS50
