// The type words of external declarations and the layout of struct! fields.
#include <gtest/gtest.h>

#include "ValueText.h"
#include "io/External.h"

namespace tovan {
namespace {

// Checks how type words map to external types and sizes, and how a struct! spec is laid out in
// bytes. The first test walks a table of words through external_type_named and
// external_field_size; the second loads a spec and inspects the record built from it.
struct TypeCase {
    const char* text;
    ExternalType type;
    int64_t size;
};

const TypeCase type_cases[] = {
    {"integer!", ExternalType::Integer, 4}, {"INTEGER", ExternalType::Integer, 4},
    {"int", ExternalType::Integer, 4},      {"int32", ExternalType::Integer, 4},
    {"word", ExternalType::Integer, 4},     {"long", ExternalType::Integer, 8},
    {"char!", ExternalType::Char, 1},       {"Byte", ExternalType::Char, 1},
    {"int8", ExternalType::Char, 1},        {"logic!", ExternalType::Logic, 4},
    {"bool", ExternalType::Logic, 4},       {"boolean", ExternalType::Logic, 4},
    {"string!", ExternalType::String, 8},   {"file!", ExternalType::String, 8},
    {"c-string", ExternalType::String, 8},  {"decimal!", ExternalType::Decimal, 8},
    {"float", ExternalType::Decimal, 8},    {"double", ExternalType::Decimal, 8},
    {"pair!", ExternalType::Pair, 8},       {"struct", ExternalType::Struct, 8},
    {"short", ExternalType::None, 4},       {"", ExternalType::None, 4},
};

// The size needs the wide flag as well as the type: word and long are both Integer, but take 4 and
// 8 bytes. Unknown and empty words give None, with size 4.
TEST(ExternalLayout, TypeWordsAndSizes) {
    for (const TypeCase& c : type_cases) {
        ExternalTypeName t = external_type_named(c.text);
        EXPECT_EQ(t.type, c.type) << c.text;
        EXPECT_EQ(external_field_size(t.type, t.wide), c.size) << c.text;
    }
}

// Each offset is the sum of the sizes before it: 1, 4, 8, 8, then 9 for the nested struct (char 1
// plus pair 8), then 8, giving 38.
TEST(ExternalLayout, FieldsArePackedWithoutAlignment) {
    const std::string text = "a [char] b [integer] c [decimal] d [string] e [struct! [x [char] y [pair]]] f [long]";
    Cell spec = load_block(text.data(), text.size());
    StructRec* rec = struct_from_spec(spec);
    const int64_t offsets[] = {0, 1, 5, 13, 21, 30};
    ASSERT_EQ(rec->count, 6);
    for (int i = 0; i < 6; i++) EXPECT_EQ(rec->fields[i].offset, offsets[i]) << i;
    EXPECT_EQ(rec->fields[4].size, 9);
    EXPECT_EQ(rec->length, 38);
    // The nested layout lives inside its parent's bytes.
    EXPECT_EQ(rec->fields[4].embedded->data, rec->data + 21);
}

} // namespace
} // namespace tovan
