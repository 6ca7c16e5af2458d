/*
 * Keeps text in reference-counted UTF-8 blocks that copies share, with a null buffer standing for
 * empty text. Callers index in code points while the blocks hold bytes, so lookups go through
 * Length and ByteOffsetOf, which remember their results in the shared block. An edit that changes
 * the length notes which counts it can carry over, calls MakeWritable for a block of its own,
 * moves the bytes, and then sets or forgets the counts. Edits before the end also call ChangedAt,
 * or a remembered offset could point into moved text.
 */
#include "core/base/string.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "core/base/collate.h"

namespace TS50 {

// Header of a shared text; the bytes follow it in the same block.
//
// Any number of threads may read one buffer, so every field a read fills in
// lazily is an atomic that all writers give the same value (the counts), or
// a single atomic word that always holds a consistent pair (the index cache).
// The bytes, byteLength and capacity change only while one handle owns the
// buffer alone.
struct TStringBuffer {
  static constexpr int kUnknown = -1;
  // Includes the terminator, so a block of this size holds up to 15 bytes of text.
  static constexpr int kMinCapacity = 16;

  // Starts at 1 for the handle that creates the block, so a fresh buffer goes into buffer_ without
  // another increment.
  std::atomic<int32_t> refCount{1};
  // Code points before the NUL, or kUnknown.
  std::atomic<int32_t> charCount{kUnknown};
  // 1 when every UTF-8 sequence is whole (CountUtf8Chars), 0 when not, or kUnknown.
  std::atomic<int32_t> wholeSequences{kUnknown};
  // Leaves out the final NUL but counts NULs inside the text, which FromBytes lets in; charCount
  // stops at the first of those.
  int32_t byteLength = 0;
  // Bytes behind the header, terminator included, so byteLength + 1 may not exceed it.
  int32_t capacity = 0;
  // The character index resolved last (high half) and its byte offset (low half).
  std::atomic<uint64_t> cachedPosition{0};

  // The text starts right behind the header, so one allocation serves both.
  char* Bytes() { return reinterpret_cast<char*>(this + 1); }

  // Uses raw storage and placement new because the text's size is known only at run time. The
  // capacity must be at least 1, since the terminator is written at once.
  static TStringBuffer* Create(int capacity) {
    void* block = ::operator new(sizeof(TStringBuffer) + static_cast<size_t>(capacity));
    auto* buffer = new (block) TStringBuffer;
    buffer->capacity = capacity;
    buffer->Bytes()[0] = '\0';
    return buffer;
  }

  // A buffer of at least `capacity` bytes holding a copy of `byteCount` bytes.
  static TStringBuffer* Create(const char* bytes, int byteCount, int capacity) {
    TStringBuffer* buffer = Create(std::max(capacity, byteCount + 1));
    memcpy(buffer->Bytes(), bytes, static_cast<size_t>(byteCount));
    buffer->Bytes()[byteCount] = '\0';
    buffer->byteLength = byteCount;
    return buffer;
  }

  // The handle that takes the count from 1 to 0 destroys the block. Acquire-release order makes
  // the other handles' earlier accesses happen before that. The destructor and the raw delete are
  // separate steps to match the placement new in Create.
  void Release() {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      this->~TStringBuffer();
      ::operator delete(this);
    }
  }

  // Fills both lazily known facts about the characters in one pass.
  void Scan() {
    // Relaxed order is enough here: the bytes do not change while they are shared, so threads that
    // race through the scan store equal values.
    if (charCount.load(std::memory_order_relaxed) != kUnknown &&
        wholeSequences.load(std::memory_order_relaxed) != kUnknown) {
      return;
    }
    bool whole = false;
    const int count = CountUtf8Chars(Bytes(), &whole);
    charCount.store(count, std::memory_order_relaxed);
    wholeSequences.store(whole ? 1 : 0, std::memory_order_relaxed);
  }

  // Scans only when the count itself is unknown. Wholeness may stay unknown, since Length does not
  // need it.
  int CharCount() {
    const int count = charCount.load(std::memory_order_relaxed);
    if (count != kUnknown) return count;
    Scan();
    return charCount.load(std::memory_order_relaxed);
  }

  bool HasWholeSequences() {
    Scan();
    return wholeSequences.load(std::memory_order_relaxed) == 1;
  }

  // The character count when it can be carried through an edit at character
  // boundaries: known and the text made of whole sequences.
  int CarriedCharCount() {
    // Reads without scanning, so an edit does not pay for a pass over the text. On kUnknown the
    // edit forgets the counts and the next Length counts again.
    const int count = charCount.load(std::memory_order_relaxed);
    if (count == kUnknown || wholeSequences.load(std::memory_order_relaxed) != 1) return kUnknown;
    return count;
  }

  // A false `whole` is stored as unknown, not as 0: SetCounts(5, false) leaves the count at 5 and
  // wholeSequences at -1, so a later HasWholeSequences scans.
  void SetCounts(int count, bool whole) {
    charCount.store(count, std::memory_order_relaxed);
    wholeSequences.store(count == kUnknown ? kUnknown : (whole ? 1 : kUnknown),
                         std::memory_order_relaxed);
  }

  // Index 3 at byte 4 packs to 0x0000000300000004. Keeping both in one word means that a reader
  // cannot pair one thread's index with another's offset.
  static uint64_t Pack(int charIndex, int byteOffset) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(charIndex)) << 32) |
           static_cast<uint32_t>(byteOffset);
  }
};

namespace {

// Gives CStr and TextAt something to point at when there is no buffer, so neither returns null.
constexpr char kEmptyText[] = "";

// INT_MAX itself is refused so that the length plus its terminator still fits an int.
int CheckedLength(size_t length) {
  if (length >= static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
  return static_cast<int>(length);
}

// Tests the sum in 64 bits, since the int addition could overflow before it was looked at.
int CheckedSum(int a, int b) {
  if (static_cast<int64_t>(a) + b >= INT_MAX) throw std::bad_alloc();
  return a + b;
}

// Bytes before the first NUL within `byteCount` (negative: the whole text).
int BoundedLength(const char* bytes, int byteCount) {
  // Null counts as empty text, which the constructors, Assign and Append rely on.
  if (bytes == nullptr) return 0;
  if (byteCount < 0) return CheckedLength(strlen(bytes));
  return static_cast<int>(strnlen(bytes, static_cast<size_t>(byteCount)));
}

// Folds only code points below 128, so a case-blind search matches 'A' with 'a' but keeps an
// accented capital and its small letter apart.
uint32_t LowerBelow128(uint32_t codePoint) {
  return codePoint < 128 ? ToLowerChar(codePoint) : codePoint;
}

}  // namespace

// ---- construction and assignment ----

TString::TString(const char* text) : TString(text, -1) {}

// Code point 0, or one for which EncodeUtf8 gives no bytes, leaves the string empty.
TString::TString(uint32_t codePoint) {
  char bytes[kMaxUtf8Bytes];
  const int length = codePoint == 0 ? 0 : EncodeUtf8(codePoint, bytes);
  if (length == 0) return;
  buffer_ = TStringBuffer::Create(bytes, length, TStringBuffer::kMinCapacity);
  buffer_->SetCounts(1, true);
}

// The text ends at the first NUL within byteCount, and a negative byteCount reads up to the NUL.
// Empty text allocates nothing.
TString::TString(const char* bytes, int byteCount) {
  const int length = BoundedLength(bytes, byteCount);
  if (length == 0) return;
  buffer_ = TStringBuffer::Create(bytes, length, length + 1);
  // One byte is one character either way, but from 0x80 up it is no whole sequence by itself, so
  // its wholeness is left to a scan.
  if (length == 1) buffer_->SetCounts(1, static_cast<unsigned char>(bytes[0]) < 0x80);
}

// Unlike the constructor, keeps NUL bytes: the three bytes a, NUL, b give a ByteLength of 3 but a
// Length of 1.
TString TString::FromBytes(const char* bytes, int byteCount) {
  TString whole;
  if (bytes != nullptr && byteCount > 0) whole.buffer_ = TStringBuffer::Create(bytes, byteCount, byteCount + 1);
  return whole;
}

// A relaxed increment is enough, because `other` already holds a reference that keeps the buffer
// alive.
TString::TString(const TString& other) noexcept : buffer_(other.buffer_) {
  if (buffer_ != nullptr) buffer_->refCount.fetch_add(1, std::memory_order_relaxed);
}

TString::TString(TString&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }

TString::~TString() {
  if (buffer_ != nullptr) buffer_->Release();
}

// Two handles on one buffer need no work, which also covers self-assignment. Otherwise the new
// reference is counted first, because Adopt adds none.
TString& TString::operator=(const TString& other) noexcept {
  if (buffer_ != other.buffer_) {
    if (other.buffer_ != nullptr) other.buffer_->refCount.fetch_add(1, std::memory_order_relaxed);
    Adopt(other.buffer_);
  }
  return *this;
}

// Two handles that share a buffer work too: Adopt drops this one's reference and takes over the
// other's, so the count falls from 2 to 1. Without the self check, Release could free the very
// buffer being kept.
TString& TString::operator=(TString&& other) noexcept {
  if (this != &other) {
    Adopt(other.buffer_);
    other.buffer_ = nullptr;
  }
  return *this;
}

TString& TString::operator=(const char* text) { return Assign(text, -1); }

TString& TString::Assign(const char* bytes, int byteCount) {
  // Built first: `bytes` may point into this string's own buffer.
  return *this = TString(bytes, byteCount);
}

// Takes over a reference the caller has already counted. The old block may be freed here, and
// pointers into it then dangle.
void TString::Adopt(TStringBuffer* buffer) {
  if (buffer_ != nullptr) buffer_->Release();
  buffer_ = buffer;
}

// ---- queries ----

const char* TString::CStr() const { return buffer_ != nullptr ? buffer_->Bytes() : kEmptyText; }

int TString::ByteLength() const { return buffer_ != nullptr ? buffer_->byteLength : 0; }

int TString::Length() const { return buffer_ != nullptr ? buffer_->CharCount() : 0; }

// A buffer can exist without text, after Reserve or after erasing everything, so testing for null
// alone would not do.
bool TString::IsEmpty() const { return buffer_ == nullptr || buffer_->byteLength == 0; }

// Compares bytes, so no characters need counting. An empty prefix matches every string.
bool TString::StartsWith(const TString& prefix) const {
  const int length = prefix.ByteLength();
  return length <= ByteLength() && std::memcmp(CStr(), prefix.CStr(), size_t(length)) == 0;
}

bool TString::IsAscii() const {
  const char* bytes = CStr();
  const int length = ByteLength();
  for (int i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

// A negative index counts back from the end and stops at 0: in "hello", -2 becomes 3 and -9
// becomes 0. An index past the end is passed through for the caller to check.
int TString::NormalizeIndex(int index) const {
  if (index >= 0) return index;
  return std::max(0, index + Length());
}

// An explicit start can come back equal to Length, which the searches test for. The default
// reverse start in text without characters is -1, so a backward loop does not run.
int TString::ResolveStart(int start, TStringFlags flags) const {
  if (start == kDefaultStart) return (flags & kReverse) ? Length() - 1 : 0;
  return std::min(Length(), NormalizeIndex(start));
}

// A positive index needs a buffer. The walk goes on from the remembered position when the target
// is at or after it, steps back when the target is nearer to it than to the start, and otherwise
// counts from the start. This keeps loops over neighbouring indexes cheap.
int TString::ByteOffsetOf(int index) const {
  if (index <= 0) return 0;
  char* bytes = buffer_->Bytes();
  const uint64_t cached = buffer_->cachedPosition.load(std::memory_order_relaxed);
  const int cachedIndex = static_cast<int>(cached >> 32);
  int offset = static_cast<int>(static_cast<uint32_t>(cached));
  if (index >= cachedIndex) {
    int reached = cachedIndex;
    for (; reached < index && bytes[offset] != '\0'; ++reached) offset += Utf8StepLength(bytes + offset);
    // Past the end the walk stops at the terminator; the cache keeps a true pair.
    index = reached;
  } else if (index > cachedIndex / 2 && buffer_->HasWholeSequences()) {
    // Stepping back over continuation bytes meets the forward walk's
    // characters only in text of whole sequences.
    for (int i = cachedIndex; i > index; --i) {
      // Each round drops one character. Take a letter, a two-byte character and a letter, with
      // index 3 remembered at byte 4: index 2 moves to byte 3, which is no continuation byte
      // (10xxxxxx), and stops there.
      do {
        --offset;
      } while (offset > 0 && (static_cast<unsigned char>(bytes[offset]) & 0xC0) == 0x80);
    }
  } else {
    offset = Utf8CharsToBytes(bytes, index);
  }
  buffer_->cachedPosition.store(TStringBuffer::Pack(index, offset), std::memory_order_relaxed);
  return offset;
}

// The pointer leads into the buffer, so it lasts only until the text changes or its last handle
// goes.
const char* TString::TextAt(int index) const {
  const int start = NormalizeIndex(index);
  if (start >= Length()) return kEmptyText;
  return buffer_->Bytes() + ByteOffsetOf(start);
}

uint32_t TString::CharAt(int index) const {
  const int position = NormalizeIndex(index);
  if (position >= Length()) return 0;
  return DecodeUtf8(buffer_->Bytes() + ByteOffsetOf(position));
}

// A null buffer equals an allocated but empty one and sorts before any other text. Of the flags,
// only kIgnoreCase matters here.
int TString::Compare(const TString& other, TStringFlags flags) const {
  if (buffer_ == other.buffer_) return 0;
  if (buffer_ == nullptr) return other.IsEmpty() ? 0 : -1;
  if (other.buffer_ == nullptr) return IsEmpty() ? 0 : 1;
  return CompareUtf8(CStr(), other.CStr(), (flags & kIgnoreCase) != 0);
}

// Compares all the bytes, those after an embedded NUL included, whereas searches stop at the first
// NUL.
bool operator==(const TString& a, const TString& b) {
  return a.ByteLength() == b.ByteLength() &&
         memcmp(a.CStr(), b.CStr(), static_cast<size_t>(a.ByteLength())) == 0;
}

// ---- searching ----

int TString::Find(uint32_t codePoint, TStringFlags flags, int start) const {
  return FindCodePoint(codePoint, flags, start);
}

int TString::Find(const TString& pattern, TStringFlags flags, int start) const {
  return FindText(pattern, flags, start);
}

// Gives a character index, or -1. Searching "a/b/c" backwards for '/' gives 3, or 4 with
// kAfterMatch.
int TString::FindCodePoint(uint32_t codePoint, TStringFlags flags, int start) const {
  if (IsEmpty()) return -1;
  const int length = Length();
  const bool reverse = (flags & kReverse) != 0;
  const bool ignoreCase = (flags & kIgnoreCase) != 0;
  const uint32_t sought = ignoreCase ? LowerBelow128(codePoint) : codePoint;
  const int afterMatch = (flags & kAfterMatch) ? 1 : 0;
  int position = ResolveStart(start, flags);
  if (position >= length) {
    if (!reverse) return -1;
    // A backward search from past the end begins at the last character instead of failing.
    position = length - 1;
  }
  const char* bytes = buffer_->Bytes();
  if (reverse) {
    // Each turn asks for the index just below the remembered one, which in text of whole sequences
    // is mostly a single step back.
    for (int i = position; i >= 0; --i) {
      const uint32_t c = DecodeUtf8(bytes + ByteOffsetOf(i));
      if (c == 0) break;
      if ((ignoreCase ? LowerBelow128(c) : c) == sought) return i + afterMatch;
      // kAnchored tests the starting position alone.
      if (flags & kAnchored) break;
    }
    return -1;
  }
  int offset = ByteOffsetOf(position);
  for (int i = position; i < length; ++i) {
    const uint32_t c = DecodeUtf8(bytes + offset);
    if (c == 0) break;
    if ((ignoreCase ? LowerBelow128(c) : c) == sought) return i + afterMatch;
    if (flags & kAnchored) break;
    offset += Utf8StepLength(bytes + offset);
  }
  return -1;
}

// An empty pattern matches at the starting position of a text with characters, so a caller that
// loops over matches must rule it out, as Replace does.
int TString::FindText(const TString& pattern, TStringFlags flags, int start) const {
  if (IsEmpty()) return -1;
  const int length = Length();
  const int patternLength = pattern.Length();
  const bool reverse = (flags & kReverse) != 0;
  const bool ignoreCase = (flags & kIgnoreCase) != 0;
  int position = ResolveStart(start, flags);
  if (position >= length) {
    if (!reverse) return -1;
    position = length - 1;
  }
  const char* bytes = buffer_->Bytes();
  const char* patternBytes = pattern.CStr();
  const auto patternByteLength = static_cast<size_t>(pattern.ByteLength());
  TString loweredPattern;
  if (ignoreCase) {
    // Lowered once, on a copy that ToLower detaches, so the caller's pattern keeps its case and
    // only the text is folded during the comparison.
    loweredPattern = pattern;
    loweredPattern.ToLower();
  }

  const auto matchesAt = [&](int offset) {
    // strncmp stops at the text's NUL, so a pattern longer than the remaining text is not compared
    // beyond it.
    if (!ignoreCase) return strncmp(bytes + offset, patternBytes, patternByteLength) == 0;
    const char* text = bytes + offset;
    const char* sought = loweredPattern.CStr();
    for (int k = 0; k < patternLength; ++k) {
      if (*text == '\0' || LowerBelow128(DecodeUtf8(text)) != DecodeUtf8(sought)) return false;
      text += Utf8StepLength(text);
      sought += Utf8StepLength(sought);
    }
    return true;
  };
  const int afterMatch = (flags & kAfterMatch) ? patternLength : 0;

  if (reverse) {
    for (int i = position; i >= 0; --i) {
      const int offset = ByteOffsetOf(i);
      if (DecodeUtf8(bytes + offset) == 0) break;
      if (matchesAt(offset)) return i + afterMatch;
      if (flags & kAnchored) break;
    }
    return -1;
  }
  int offset = ByteOffsetOf(position);
  // The last start must leave room for the whole pattern: with length 5 and a pattern of 2, that
  // is index 3.
  for (int i = position; i < length - patternLength + 1; ++i) {
    if (DecodeUtf8(bytes + offset) == 0) break;
    if (matchesAt(offset)) return i + afterMatch;
    if (flags & kAnchored) break;
    offset += Utf8StepLength(bytes + offset);
  }
  return -1;
}

int TString::FindFirstOf(const TString& set, int start) const {
  if (IsEmpty() || set.IsEmpty()) return -1;
  const int length = Length();
  const int position = ResolveStart(start);
  if (position >= length) return -1;
  // The set is decoded and sorted once, so each character of the text costs a binary search
  // instead of a pass over the set.
  std::vector<uint32_t> members;
  for (const char* p = set.CStr(); *p != '\0'; p += Utf8StepLength(p)) members.push_back(DecodeUtf8(p));
  std::sort(members.begin(), members.end());
  const char* bytes = buffer_->Bytes();
  int offset = ByteOffsetOf(position);
  for (int i = position; i < length; ++i) {
    const uint32_t c = DecodeUtf8(bytes + offset);
    if (c == 0) break;
    if (std::binary_search(members.begin(), members.end(), c)) return i;
    offset += Utf8StepLength(bytes + offset);
  }
  return -1;
}

// Both arguments are in characters. A count of -1, or one reaching past the end, means the rest:
// on 10 characters, Substring(7, 5) takes 7 to 9. A count of 0 or another negative one gives an
// empty string.
TString TString::Substring(int start, int count) const {
  const int length = Length();
  const int first = NormalizeIndex(start);
  if (first >= length) return {};
  int end = length;
  if (count != -1 && static_cast<int64_t>(first) + count <= length) {
    if (count <= 0) return {};
    end = first + count;
  }
  const int from = ByteOffsetOf(first);
  const int to = end == length ? ByteLength() : ByteOffsetOf(end);
  TString result(buffer_->Bytes() + from, to - from);
  // A cut at character boundaries of whole text is whole itself, so the result gets its count
  // without a scan.
  if (result.buffer_ != nullptr && buffer_->HasWholeSequences()) result.buffer_->SetCounts(end - first, true);
  return result;
}

// Reads the leading number and ignores what follows it: "12px" gives 12. Text without a number, or
// an index past the end, gives 0.
int TString::ToInt(int index) const { return atoi(TextAt(index)); }

float TString::ToFloat(int index) const { return static_cast<float>(atof(TextAt(index))); }

uint32_t TString::ToULong(int index, int base) const {
  // strtoul with a 32-bit unsigned long: out-of-range values give the maximum,
  // a minus sign negates in 32 bits.
  const char* text = TextAt(index);
  while (isspace(static_cast<unsigned char>(*text))) ++text;
  // The sign is taken off by hand because strtoull would negate in its own wider type. "-1" is
  // read as 1 and becomes 4294967295.
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // One sign, directly followed by the number.
  if (!isalnum(static_cast<unsigned char>(*text))) return 0;
  errno = 0;
  const unsigned long long value = strtoull(text, nullptr, base);
  // The limit applies before the sign, so "-4294967296" gives 4294967295 too.
  if (errno == ERANGE || value > UINT32_MAX) return UINT32_MAX;
  const auto result = static_cast<uint32_t>(value);
  return negative ? 0u - result : result;
}

// ---- modifying ----

void TString::MakeWritable(int byteLength) {
  // Makes room for byteLength bytes and a terminator in a block that this handle alone owns; the
  // text stays as it is. It must come before a write to the bytes, or other handles would see the
  // change. Pointers taken from Bytes() earlier may dangle afterwards.
  const int needed = CheckedSum(byteLength, 1);
  if (buffer_ == nullptr) {
    buffer_ = TStringBuffer::Create(std::max(needed, +TStringBuffer::kMinCapacity));
    buffer_->SetCounts(0, true);
    return;
  }
  // Acquire pairs with the decrement in Release, so a former sharer has finished reading before
  // this handle writes in place.
  const bool shared = buffer_->refCount.load(std::memory_order_acquire) > 1;
  if (!shared && buffer_->capacity >= needed) return;
  TStringBuffer* copy = TStringBuffer::Create(buffer_->Bytes(), buffer_->byteLength,
                                              std::max(needed, +TStringBuffer::kMinCapacity));
  // The copy holds the same bytes, so counts already known stay true. Its remembered position
  // starts again at 0, which fits any text.
  copy->charCount.store(buffer_->charCount.load(std::memory_order_relaxed), std::memory_order_relaxed);
  copy->wholeSequences.store(buffer_->wholeSequences.load(std::memory_order_relaxed),
                             std::memory_order_relaxed);
  Adopt(copy);
}

// Bytes before `index` have not moved, so a position remembered at or before it stays true. A
// later one goes back to the start.
void TString::ChangedAt(int index) {
  const uint64_t cached = buffer_->cachedPosition.load(std::memory_order_relaxed);
  if (index < static_cast<int>(cached >> 32)) buffer_->cachedPosition.store(0, std::memory_order_relaxed);
}

// `capacity` includes the terminator. A value below the present text is raised to fit it, and a
// shared buffer is detached as well.
void TString::Reserve(int capacity) {
  const int byteLength = ByteLength();
  MakeWritable(std::max(byteLength, capacity - 1));
}

TString& TString::operator+=(const TString& other) {
  if (other.IsEmpty()) return *this;
  // Shares the other buffer instead of copying its bytes.
  if (IsEmpty()) return *this = other;
  const TString keep(other);  // `other` may be this very string
  const int leftCount = buffer_->CarriedCharCount();
  const int rightCount = keep.buffer_->charCount.load(std::memory_order_relaxed);
  const bool rightWhole = keep.buffer_->wholeSequences.load(std::memory_order_relaxed) == 1;
  const int oldLength = ByteLength();
  const int addedLength = keep.ByteLength();
  MakeWritable(CheckedSum(oldLength, addedLength));
  // The extra byte is the terminator. When a string is appended to itself, `keep` makes the buffer
  // shared, so MakeWritable moves this handle to a copy and the source stays put.
  memcpy(buffer_->Bytes() + oldLength, keep.CStr(), static_cast<size_t>(addedLength) + 1);
  buffer_->byteLength = oldLength + addedLength;
  // A count carries over only when the left text ends on a whole sequence.
  if (leftCount != TStringBuffer::kUnknown && rightCount != TStringBuffer::kUnknown) {
    // The right side needs only a known count. If its wholeness is not established, the sum is
    // still stored and wholeness is left to a later scan.
    buffer_->SetCounts(leftCount + rightCount, rightWhole);
  } else {
    buffer_->SetCounts(TStringBuffer::kUnknown, false);
  }
  return *this;
}

TString& TString::operator+=(const char* text) { return Append(text, -1); }

TString& TString::Append(const char* bytes, int byteCount) {
  // Through a string of its own: `bytes` may point into this string's buffer.
  return *this += TString(bytes, byteCount);
}

TString& TString::operator+=(uint32_t codePoint) {
  char bytes[kMaxUtf8Bytes];
  const int added = codePoint == 0 ? 0 : EncodeUtf8(codePoint, bytes);
  if (added == 0) return *this;
  const int leftCount = buffer_ != nullptr ? buffer_->CarriedCharCount() : 0;
  const int oldLength = ByteLength();
  if (buffer_ == nullptr || buffer_->capacity < oldLength + added + 1 ||
      buffer_->refCount.load(std::memory_order_acquire) > 1) {
    // Asks for room for the longest encoding, not just the bytes added, so a shorter character may
    // leave space for the next one.
    MakeWritable(CheckedSum(oldLength, kMaxUtf8Bytes));
  }
  memcpy(buffer_->Bytes() + oldLength, bytes, static_cast<size_t>(added));
  buffer_->Bytes()[oldLength + added] = '\0';
  buffer_->byteLength = oldLength + added;
  if (leftCount != TStringBuffer::kUnknown) {
    buffer_->SetCounts(leftCount + 1, true);
  } else {
    buffer_->SetCounts(TStringBuffer::kUnknown, false);
  }
  return *this;
}

// Builds the result in one block of its final size. Two empty sides allocate nothing and leave the
// buffer null.
TString operator+(const TString& a, const TString& b) {
  TString result;
  const int total = CheckedSum(a.ByteLength(), b.ByteLength());
  if (total == 0) return result;
  result.buffer_ = TStringBuffer::Create(total + 1);
  memcpy(result.buffer_->Bytes(), a.CStr(), static_cast<size_t>(a.ByteLength()));
  memcpy(result.buffer_->Bytes() + a.ByteLength(), b.CStr(), static_cast<size_t>(b.ByteLength()) + 1);
  result.buffer_->byteLength = total;
  const int leftCount = a.buffer_ != nullptr ? a.buffer_->CarriedCharCount() : 0;
  const int rightCount = b.buffer_ != nullptr ? b.buffer_->charCount.load(std::memory_order_relaxed) : 0;
  const bool rightWhole = b.buffer_ == nullptr || b.buffer_->wholeSequences.load(std::memory_order_relaxed) == 1;
  if (leftCount != TStringBuffer::kUnknown && rightCount != TStringBuffer::kUnknown) {
    result.buffer_->SetCounts(leftCount + rightCount, rightWhole);
  }
  return result;
}

TString operator+(const TString& a, uint32_t codePoint) {
  // Shares the buffer of `a` at first; the append then detaches the result, so `a` keeps its text.
  TString result(a);
  result += codePoint;
  return result;
}

// A negative count erases to the end. Erase(1, 2) on "abcdef" moves "def" and the terminator from
// byte 3 to byte 1, giving "adef".
TString& TString::Erase(int start, int count) {
  const int length = Length();
  const int first = NormalizeIndex(start);
  if (first >= length || count == 0) return *this;
  const int end = (count < 0 || static_cast<int64_t>(first) + count >= length) ? length : first + count;
  const int carried = buffer_->CarriedCharCount();
  MakeWritable(ByteLength());
  char* bytes = buffer_->Bytes();
  const int from = ByteOffsetOf(first);
  const int to = end == length ? buffer_->byteLength : ByteOffsetOf(end);
  memmove(bytes + from, bytes + to, static_cast<size_t>(buffer_->byteLength - to) + 1);
  buffer_->byteLength -= to - from;
  if (carried != TStringBuffer::kUnknown) {
    buffer_->SetCounts(carried - (end - first), true);
  } else {
    buffer_->SetCounts(TStringBuffer::kUnknown, false);
  }
  // Looking up `end` may have left a position behind the gap, whose offset is now too large.
  ChangedAt(first);
  return *this;
}

TString& TString::Insert(int position, const TString& text) {
  if (text.IsEmpty()) return *this;
  const int at = NormalizeIndex(position);
  // Insertion at the front builds a new string, while a position at or past the end becomes an
  // append, so the code below has text on both sides.
  if (at == 0) return *this = text + *this;
  if (at >= Length()) return *this += text;
  const TString keep(text);  // `text` may be this very string
  const int carried = buffer_->CarriedCharCount();
  const int insertedCount = keep.buffer_->CarriedCharCount();
  const int oldLength = ByteLength();
  const int addedLength = keep.ByteLength();
  MakeWritable(CheckedSum(oldLength, addedLength));
  char* bytes = buffer_->Bytes();
  const int offset = ByteOffsetOf(at);
  // Opens the gap before filling it, with memmove because the ranges can overlap. Inserting "XY"
  // at 1 in "abc" moves "bc" and the terminator from byte 1 to byte 3.
  memmove(bytes + offset + addedLength, bytes + offset, static_cast<size_t>(oldLength - offset) + 1);
  memcpy(bytes + offset, keep.CStr(), static_cast<size_t>(addedLength));
  buffer_->byteLength = oldLength + addedLength;
  if (carried != TStringBuffer::kUnknown && insertedCount != TStringBuffer::kUnknown) {
    buffer_->SetCounts(carried + insertedCount, true);
  } else {
    buffer_->SetCounts(TStringBuffer::kUnknown, false);
  }
  ChangedAt(at);
  return *this;
}

TString& TString::Replace(const TString& pattern, const TString& replacement, TStringFlags flags, int start) {
  // An empty pattern matches everywhere and would never let kAll end.
  if (IsEmpty() || pattern.IsEmpty()) return *this;
  const TString keepPattern(pattern);  // either may be this very string
  const TString keepReplacement(replacement);
  // kAfterMatch is left out so that `found` is where the match begins, which the edit below needs.
  // kAll steers only this loop.
  const auto searchFlags = static_cast<TStringFlags>(flags & (kIgnoreCase | kReverse | kAnchored));
  const bool reverse = (flags & kReverse) != 0;
  const int patternBytes = keepPattern.ByteLength();
  const int replacementBytes = keepReplacement.ByteLength();
  const int patternChars = keepPattern.Length();
  const int replacementChars = keepReplacement.Length();
  const bool charsCarry = keepPattern.buffer_->HasWholeSequences() &&
                          (keepReplacement.IsEmpty() || keepReplacement.buffer_->HasWholeSequences());
  int from = start;
  for (;;) {
    const int found = FindText(keepPattern, searchFlags, from);
    if (found < 0) break;
    const int carried = buffer_->CarriedCharCount();
    const int oldLength = ByteLength();
    // A case-blind match compares characters, which may take other byte
    // counts than the pattern's (overlong forms), so its bytes are measured.
    const int matchedBytes = (flags & kIgnoreCase)
                                 ? Utf8CharsToBytes(buffer_->Bytes() + ByteOffsetOf(found), patternChars)
                                 : patternBytes;
    const int newLength = CheckedSum(oldLength - matchedBytes, replacementBytes);
    // Room for the longer of the two texts, since the old tail is still in place until it is
    // moved.
    MakeWritable(std::max(oldLength, newLength));
    char* bytes = buffer_->Bytes();
    const int offset = ByteOffsetOf(found);
    memmove(bytes + offset + replacementBytes, bytes + offset + matchedBytes,
            static_cast<size_t>(oldLength - offset - matchedBytes) + 1);
    memcpy(bytes + offset, keepReplacement.CStr(), static_cast<size_t>(replacementBytes));
    buffer_->byteLength = newLength;
    if (carried != TStringBuffer::kUnknown && charsCarry) {
      buffer_->SetCounts(carried - patternChars + replacementChars, true);
    } else {
      buffer_->SetCounts(TStringBuffer::kUnknown, false);
    }
    ChangedAt(found);
    if (!(flags & kAll) || IsEmpty()) break;
    if (reverse) {
      // Nothing lies before index 0, and a start of -1 would not mean that: negative starts count
      // from the end.
      if (found == 0) break;
      from = found - 1;
    } else {
      // Resumes behind the inserted text, so a replacement that contains the pattern still ends:
      // "a" to "aa" turns "ba" into "baa" and goes on from index 3, the end.
      from = found + replacementChars;
    }
  }
  return *this;
}

TString& TString::ToLower() {
  if (IsEmpty()) return *this;
  MakeWritable(ByteLength());
  char* bytes = buffer_->Bytes();
  // Bytes of multi-byte sequences are 0x80 or above and stay untouched. No character changes its
  // size, so the counts and the remembered position remain true.
  for (int i = 0; i < buffer_->byteLength; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 'A' && byte <= 'Z') bytes[i] = static_cast<char>(byte + ('a' - 'A'));
  }
  return *this;
}

// ---- printf formatting ----

TString TString::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  TString result = VPrintf(format, args);
  va_end(args);
  return result;
}

TString TString::VPrintf(const char* format, va_list args) {
  constexpr int kScratchSize = 4096;
  char scratch[kScratchSize];
  va_list again;
  // The first vsnprintf uses up `args`, so a second pass needs its own copy.
  va_copy(again, args);
  const int length = vsnprintf(scratch, sizeof scratch, format, args);
  TString result;
  // vsnprintf returns the full length even when it cuts the output. A result of 4095 bytes fits
  // with its terminator, while 4096 needs the second pass. A negative result, a failure, gives an
  // empty string.
  if (length > 0 && length < kScratchSize) {
    result = TString(scratch, length);
  } else if (length >= kScratchSize) {
    result.buffer_ = TStringBuffer::Create(CheckedSum(length, 1));
    vsnprintf(result.buffer_->Bytes(), static_cast<size_t>(length) + 1, format, again);
    // A %c given 0 can put a NUL inside the output; the length ends there, as it does for short
    // results through the constructor.
    result.buffer_->byteLength = BoundedLength(result.buffer_->Bytes(), length);
  }
  va_end(again);
  return result;
}

}  // namespace TS50

// Hashes the same bytes that operator== compares, so equal strings get equal hashes whether or not
// they share a buffer.
size_t std::hash<TS50::TString>::operator()(const TS50::TString& text) const noexcept {
  return std::hash<std::string_view>()(std::string_view(text.CStr(), static_cast<size_t>(text.ByteLength())));
}
