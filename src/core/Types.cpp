// The datatype-name table and the datatype-word table.
#include "core/Types.h"

#include <cstring>

namespace tovan {

// Translates between datatype codes and their names, and supplies the separate list of words that
// denote each code. The name table is indexed by the numeric value of Type, so its order must
// follow the enum exactly: slot 3 holds "integer!" because Type::Integer is 3. A new type needs
// its enum entry, its name here and a larger type_count together, since a slot left without a name
// would be null and the name search would pass it to strcmp. Both tables are constant, so lookups
// share no changing state.
static const char* const type_names[type_count] = {
    "none!",    "unset!",   "logic!",     "integer!",  "decimal!",  "char!",     "tuple!",
    "pair!",    "string!",  "binary!",    "block!",    "word!",     "set-word!", "get-word!",
    "lit-word!", "refinement!", "paren!", "path!",     "file!",     "url!",      "email!",
    "issue!",   "tag!",     "object!",    "function!", "native!",   "op!",       "datatype!",
    "error!",   "time!",    "date!",      "money!",    "image!",    "vector!",   "bitset!",
    "set-path!", "get-path!", "lit-path!", "library!", "routine!",  "struct!",   "port!",
};

const char* type_name(Type t) {
    int c = code(t);
    // A code outside the table, such as 42, yields "?" instead of reading past the end, so the
    // result is never null.
    return c >= 0 && c < type_count ? type_names[c] : "?";
}

// Scans the names in code order with an exact, case-sensitive comparison: "integer!" matches at i
// = 3 and gives Type::Integer, while "Integer!" fails. Aliases found only in the word table, such
// as "number!", fail too.
bool type_from_name(const char* name, Type* out) {
    for (int i = 0; i < type_count; i++) {
        if (std::strcmp(type_names[i], name) == 0) {
            *out = static_cast<Type>(i);
            // `out` is written only on a match; after false it keeps its earlier value.
            return true;
        }
    }
    return false;
}

// Several words denote one code; `date!` is bound twice on purpose.
static const DatatypeWord datatype_word_table[] = {
    {"none!", Type::None},         {"any-type!", Type::None},     {"event!", Type::None},
    {"port!", Type::None},         {"end!", Type::None},          {"unset!", Type::Unset},
    {"logic!", Type::Logic},       {"integer!", Type::Integer},   {"number!", Type::Integer},
    {"decimal!", Type::Decimal},   {"char!", Type::Char},         {"tuple!", Type::Tuple},
    {"pair!", Type::Pair},         {"string!", Type::String},     {"any-string!", Type::String},
    {"binary!", Type::Binary},     {"block!", Type::Block},       {"series!", Type::Block},
    {"hash!", Type::Block},        {"list!", Type::Block},        {"map!", Type::Block},
    {"typeset!", Type::Block},     {"any-block!", Type::Block},   {"word!", Type::Word},
    {"symbol!", Type::Word},       {"set-word!", Type::SetWord},  {"get-word!", Type::GetWord},
    {"lit-word!", Type::LitWord},  {"refinement!", Type::Refinement}, {"paren!", Type::Paren},
    {"path!", Type::Path},         {"file!", Type::File},         {"url!", Type::Url},
    {"email!", Type::Email},       {"issue!", Type::Issue},       {"tag!", Type::Tag},
    {"object!", Type::Object},     {"function!", Type::Function}, {"any-function!", Type::Function},
    {"native!", Type::Native},     {"action!", Type::Native},     {"op!", Type::Op},
    {"datatype!", Type::Datatype}, {"error!", Type::Error},       {"time!", Type::Time},
    {"date!", Type::Date},         {"date!", Type::Date},         {"money!", Type::Money},
    {"image!", Type::Image},       {"vector!", Type::Vector},     {"bitset!", Type::Bitset},
    {"set-path!", Type::SetPath},  {"get-path!", Type::GetPath},  {"lit-path!", Type::LitPath},
    {"library!", Type::Library},   {"routine!", Type::Routine},   {"struct!", Type::Struct},
};

// The count covers entries, not distinct words, so both `date!` rows are included. `count` must
// not be null.
const DatatypeWord* datatype_words(int* count) {
    *count = static_cast<int>(sizeof datatype_word_table / sizeof datatype_word_table[0]);
    return datatype_word_table;
}

} // namespace tovan
