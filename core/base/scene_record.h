// Scene-file records through the protobuf lite runtime: the one decoding path that every scene-file
// reader takes, the library's own log messages routed into the debug log, and record strings as the
// rest of the SDK sees them.
#pragma once

#include <cstddef>
#include <string>

#include "core/base/string.h"

namespace google::protobuf {
class MessageLite;
}  // namespace google::protobuf

namespace TS50 {

// Levels of nested records a scene file may hold below its own message.
constexpr int kSceneRecordNestingLimit = 64;

// Decodes the bytes as exactly one encoded record. False, with a line naming fileName in the debug log,
// when the bytes are malformed (a truncated field, a length past the end, an over-long varint, wire type
// 6 or 7), nest deeper than kSceneRecordNestingLimit, end a message with an end-group marker, or leave a
// required field missing at any depth; the record's contents are then unspecified.
bool DecodeSceneRecord(const TString& fileName, const void* bytes, std::size_t size,
                       google::protobuf::MessageLite& record);

// Sends the protobuf library's log messages to the debug log. The library's fatal checks stay fatal.
void InstallProtobufLogHandler();

// A record string as text: it ends at its first NUL byte, as a C string would.
inline TString RecordText(const std::string& text) { return TString(text.c_str()); }

}  // namespace TS50
