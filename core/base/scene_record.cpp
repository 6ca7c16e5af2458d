/*
 * Decodes a protobuf record from a memory buffer, and routes the protobuf library's own messages
 * to DebugLog. A failed decode is logged with the file name and reported as false. The log handler
 * takes effect only once installed, so install it before decoding to catch parse messages.
 */
#include "core/base/scene_record.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message_lite.h>
#include <google/protobuf/stubs/logging.h>

#include <climits>

#include "core/base/log.h"

namespace TS50 {
namespace {

const char* LevelName(google::protobuf::LogLevel level) {
  switch (level) {
    case google::protobuf::LOGLEVEL_INFO:
      return "info";
    case google::protobuf::LOGLEVEL_WARNING:
      return "warning";
    case google::protobuf::LOGLEVEL_ERROR:
      return "error";
    case google::protobuf::LOGLEVEL_FATAL:
      return "fatal";
  }
  return "?";
}

void LogProtobufMessage(google::protobuf::LogLevel level, const char* file, int line, const std::string& message) {
  DebugLog(TString::Format("protobuf %s (%s:%d): %s", LevelName(level), file, line, message.c_str()));
}

}  // namespace

// Parsing clears the record first and may leave it partly filled on failure, so use its contents
// only when this returns true.
bool DecodeSceneRecord(const TString& fileName, const void* bytes, std::size_t size,
                       google::protobuf::MessageLite& record) {
  bool decoded = false;
  // The stream takes its size as an int; a larger buffer skips parsing and ends as an ordinary
  // decode failure.
  if (size <= static_cast<std::size_t>(INT_MAX)) {
    google::protobuf::io::ArrayInputStream array(bytes, static_cast<int>(size));
    google::protobuf::io::CodedInputStream coded(&array);
    // Must precede the parse; messages nested deeper than the limit make it fail.
    coded.SetRecursionLimit(kSceneRecordNestingLimit);
    // Parsing checks the required fields of every present message; a stray end-group marker stops
    // the parse early, which only ConsumedEntireMessage tells apart from the end of the input.
    decoded = record.ParseFromCodedStream(&coded) && coded.ConsumedEntireMessage();
  }
  if (!decoded) DebugLog(TString::Format("Scene file %s could not be decoded", fileName));
  return decoded;
}

void InstallProtobufLogHandler() { google::protobuf::SetLogHandler(&LogProtobufMessage); }

}  // namespace TS50
