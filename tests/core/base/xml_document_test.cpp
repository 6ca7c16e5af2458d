#include <gtest/gtest.h>
#include <sys/mman.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/base/xml_document.h"

namespace TS50 {
namespace {

TEST(XmlNesting, CountsOnlyElementsThatStayOpen) {
  struct Case {
    const char* text;
    int depth;
  };
  const Case cases[] = {
      {"", 0},
      {"<a/>", 0},
      {"<a></a>", 1},
      {"<a><b><c/></b></a>", 2},
      {"<?xml version=\"1.0\"?><a><!-- <b><c> --><d/></a>", 1},
      {"<a><![CDATA[<b><c><d>]]></a>", 1},
      {"<a x=\"/>\"><b y='>'></b></a>", 2},
      {"<!DOCTYPE a><a><b></b><c><d></d></c></a>", 3},
      {"<a><b", 2},  // truncated tags still count as open
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeasureXmlNesting(c.text, std::string(c.text).size()), c.depth) << c.text;
  }
}

TEST(XmlNesting, DeepDocumentsAreRefusedBeforeParsing) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  TiXmlDocument document;
  EXPECT_FALSE(ParseXmlDocument(deep.data(), deep.size(), &document, "deep.xml"));

  std::string fine = "<r>";
  for (int i = 0; i < kMaxXmlNesting - 1; ++i) fine += "<a>";
  for (int i = 0; i < kMaxXmlNesting - 1; ++i) fine += "</a>";
  fine += "</r>";
  TiXmlDocument accepted;
  EXPECT_TRUE(ParseXmlDocument(fine.data(), fine.size(), &accepted, "fine.xml"));
  ASSERT_NE(accepted.RootElement(), nullptr);
  EXPECT_STREQ(accepted.RootElement()->Value(), "r");
}

// Two pages, the second unreadable: a text copied to the end of the first ends right at the guard.
class GuardedText {
 public:
  GuardedText() : pageSize_(size_t(sysconf(_SC_PAGESIZE))) {
    void* pages = mmap(nullptr, 2 * pageSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return;
    pages_ = static_cast<char*>(pages);
    if (mprotect(pages_ + pageSize_, pageSize_, PROT_NONE) != 0) {
      munmap(pages_, 2 * pageSize_);
      pages_ = nullptr;
    }
  }
  ~GuardedText() {
    if (pages_ != nullptr) munmap(pages_, 2 * pageSize_);
  }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  bool Ready() const { return pages_ != nullptr; }
  const char* Place(const std::string& text) {
    char* start = pages_ + pageSize_ - text.size();
    std::memcpy(start, text.data(), text.size());
    return start;
  }

 private:
  size_t pageSize_;
  char* pages_ = nullptr;
};

// Texts cut inside a UTF-8 sequence, each placed so that its end (or the end of the NULs the parser is
// given after it) touches the guard page: neither ParseXmlDocument nor the parser itself may read on.
TEST(XmlParse, TextCutInsideAUtf8SequenceIsNeverReadPast) {
  const std::string header = "<?xml version=\"1.0\"?>\n";
  const std::string texts[] = {
      header + "<root>text\xF3",   header + "<root>text\xC3",       header + "<root>\xE2\x82",
      header + "<root a=\"\xF3",   header + "<root\xF3",            header + "<!-- \xF3",
      header + "<root/>\xF3",      header + "<root><![CDATA[\xF3", "\xEF\xBB\xBF<root>abcdefghijkl\xF0",
      "\xF3",                      "<r>\xF3",                       "<r a='\xF3",
  };
  GuardedText guarded;
  ASSERT_TRUE(guarded.Ready());
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    TiXmlDocument document;
    // Only the self-closed root is a whole document; what follows it is ignored.
    const bool whole = text == header + "<root/>\xF3";
    EXPECT_EQ(ParseXmlDocument(guarded.Place(text), text.size(), &document, "cut.xml"), whole);

    // The parser's own copy lives elsewhere: give the parser the text as ParseXmlDocument does, at the guard.
    TiXmlDocument direct;
    direct.Parse(guarded.Place(text + std::string(kXmlNulPadding, '\0')), nullptr, TIXML_ENCODING_UTF8);
  }
}

}  // namespace
}  // namespace TS50
