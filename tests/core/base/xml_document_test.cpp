#include <gtest/gtest.h>
#include <tinyxml.h>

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

}  // namespace
}  // namespace TS50
