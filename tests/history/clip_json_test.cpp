/*
 * Checks the JSON text that clip_json and serialize_clips give for clips, and how clip kinds map
 * to and from their names. Absent optional fields are written as null and never left out,
 * image_hash never appears, strings are escaped, and a list joins each clip's own JSON in list
 * order. A kind name matches only its exact lowercase text, and anything else reads as text.
 */
#include <gtest/gtest.h>

#include "history/clip.h"
#include "history/store.h"

namespace tessary {
namespace {

TEST(ClipJson, EveryAbsentValueIsNullAndNoKeyIsMissing) {
  Clip c;
  c.id = 3;
  c.text = "";
  c.copied_at = 1700000000123;
  c.image_hash = 99;  // never sent
  EXPECT_EQ(clip_json(c),
            R"({"id":3,"kind":"text","text":"","truncated":false,"rich":false,"width":null,)"
            R"("height":null,"byteSize":null,"filePaths":[],"sourceApp":null,"sourceBundle":null,)"
            R"("copiedAt":1700000000123,"masked":null,"linkTitle":null,"linkImage":false,)"
            R"("ocrText":null})");
}

TEST(ClipJson, EveryValuePresentWithEscapesAndNonAscii) {
  Clip c;
  c.id = 18446744073709551615ull;
  c.kind = ClipKind::image;
  c.text = std::string("a\"b\\c\n\t\x01\x1f\x7f\xc3\xa9\xf0\x9f\x98\x80", 16);
  c.truncated = true;
  c.rich = true;
  c.width = 4294967295u;
  c.height = 0;
  c.byte_size = 12345;
  c.file_paths = {"/tmp/a b.png", "C:\\x\"y"};
  c.source_app = "Text \xe2\x80\x94 Editor";
  c.source_bundle = "gedit";
  c.copied_at = 0;
  c.masked = "\r";
  c.link_title = "";
  c.link_image = true;
  c.ocr_text = "\b\f";
  EXPECT_EQ(clip_json(c),
            "{\"id\":18446744073709551615,\"kind\":\"image\","
            "\"text\":\"a\\\"b\\\\c\\n\\t\\u0001\\u001f\x7f\xc3\xa9\xf0\x9f\x98\x80\","
            "\"truncated\":true,\"rich\":true,\"width\":4294967295,\"height\":0,"
            "\"byteSize\":12345,\"filePaths\":[\"/tmp/a b.png\",\"C:\\\\x\\\"y\"],"
            "\"sourceApp\":\"Text \xe2\x80\x94 Editor\",\"sourceBundle\":\"gedit\","
            "\"copiedAt\":0,\"masked\":\"\\r\",\"linkTitle\":\"\",\"linkImage\":true,"
            "\"ocrText\":\"\\b\\f\"}");
}

TEST(ClipJson, ListsAreArraysInListOrder) {
  // An empty list is an empty array, not null or an empty string.
  EXPECT_EQ(serialize_clips({}), "[]");
  Clip a, b;
  a.id = 1;
  a.kind = ClipKind::file;
  b.id = 2;
  const std::string json = serialize_clips({a, b});
  EXPECT_EQ(json, "[" + clip_json(a) + "," + clip_json(b) + "]");
  EXPECT_NE(json.find(R"({"id":1,"kind":"file")"), std::string::npos);
}

TEST(ClipKindText, RoundTripsAndUnknownTextIsText) {
  struct Case {
    std::string text;
    ClipKind kind;
  } cases[] = {
      {"text", ClipKind::text}, {"image", ClipKind::image}, {"file", ClipKind::file},
      {"Image", ClipKind::text}, {"", ClipKind::text},      {"files", ClipKind::text},
  };
  // Names match only exactly, so a capitalized, empty or plural name falls back to text.
  for (const auto& c : cases) EXPECT_EQ(clip_kind_from_text(c.text), c.kind) << c.text;
  for (ClipKind k : {ClipKind::text, ClipKind::image, ClipKind::file}) {
    EXPECT_EQ(clip_kind_from_text(clip_kind_text(k)), k);
  }
}

}  // namespace
}  // namespace tessary
