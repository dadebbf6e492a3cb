// Type predicates and type?. Most predicates test one type code; the group
// predicates test a set of codes. Ports are objects marked by a `__port`
// field holding true, so port? and type? look inside objects.
#include "natives/TypeTests.h"

#include "core/Context.h"
#include "core/PortMark.h"
#include "core/Symbol.h"

namespace tovan {

namespace {

// Answers questions about a value's type from the type code in the first argument's cell. The
// table at the end ties each script name to a handler; most handlers are instances of two
// templates, one comparing with a single code and one calling a set test. Three natives look past
// the code: op? reads the native's infix mark, while port? and type? share is_port, so those two
// agree. A port object therefore answers true to both object? and port?, and type? reports it as
// port!.
template <Type T> void is_type(Cell& out, Cell* args, int) { out = make_logic(args[0].type == T); }

// The set test is a template argument, so every instance is a plain function with the signature
// the binding table stores, and needs no state to know which test to run.
template <bool (*Test)(Type)> void is_in_set(Cell& out, Cell* args, int) {
    out = make_logic(Test(args[0].type));
}

bool number_type(Type t) { return t == Type::Integer || t == Type::Decimal; }
// Natives count as functions here, so function? is true for them too; a routine is accepted only
// by any-function?, which widens this set.
bool function_type(Type t) { return t == Type::Function || t == Type::Native; }
bool any_function_type(Type t) { return function_type(t) || t == Type::Routine; }
bool any_block_type(Type t) { return is_any_block(t); }
bool any_word_type(Type t) { return is_word_type(t); }
bool any_path_type(Type t) { return is_path_type(t); }
// Lets event? stay in the table and answer false for whatever value it is given.
bool never(Type) { return false; }

// The `func` pointer is checked before its infix mark is read, so a native cell holding none
// answers false.
void native_op_q(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    out = make_logic(v.type == Type::Native && v.func && v.func->is_infix);
}

void native_port_q(Cell& out, Cell* args, int) { out = make_logic(is_port(args[0])); }

// The datatype of a value (port! for a port object); with /word the
// datatype's name as a word instead.
void native_type_q(Cell& out, Cell* args, int count) {
    // The port test comes before the plain code because a port's cell carries the object code;
    // without it type? would report object! for a port.
    Type t = is_port(args[0]) ? Type::Port : args[0].type;
    out = refinement_used(args, count, 1) ? make_word(Type::Word, intern(type_name(t)))
                                          : make_datatype(t);
}

// Several names may share one test: hash? and list? are true for any block, and symbol? for any
// plain word.
const NativeBinding bindings[] = {
    {"type?", native_type_q},
    {"none?", is_type<Type::None>},
    {"unset?", is_type<Type::Unset>},
    {"logic?", is_type<Type::Logic>},
    {"integer?", is_type<Type::Integer>},
    {"decimal?", is_type<Type::Decimal>},
    {"char?", is_type<Type::Char>},
    {"pair?", is_type<Type::Pair>},
    {"tuple?", is_type<Type::Tuple>},
    {"string?", is_type<Type::String>},
    {"binary?", is_type<Type::Binary>},
    {"block?", is_type<Type::Block>},
    {"word?", is_type<Type::Word>},
    {"set-word?", is_type<Type::SetWord>},
    {"get-word?", is_type<Type::GetWord>},
    {"lit-word?", is_type<Type::LitWord>},
    {"refinement?", is_type<Type::Refinement>},
    {"path?", is_type<Type::Path>},
    {"set-path?", is_type<Type::SetPath>},
    {"get-path?", is_type<Type::GetPath>},
    {"lit-path?", is_type<Type::LitPath>},
    {"file?", is_type<Type::File>},
    {"url?", is_type<Type::Url>},
    {"email?", is_type<Type::Email>},
    {"issue?", is_type<Type::Issue>},
    {"tag?", is_type<Type::Tag>},
    {"object?", is_type<Type::Object>},
    {"native?", is_type<Type::Native>},
    {"datatype?", is_type<Type::Datatype>},
    {"error?", is_type<Type::Error>},
    {"time?", is_type<Type::Time>},
    {"date?", is_type<Type::Date>},
    {"money?", is_type<Type::Money>},
    {"image?", is_type<Type::Image>},
    {"vector?", is_type<Type::Vector>},
    {"bitset?", is_type<Type::Bitset>},
    {"number?", is_in_set<number_type>},
    {"function?", is_in_set<function_type>},
    {"any-function?", is_in_set<any_function_type>},
    {"op?", native_op_q},
    {"any-string?", is_in_set<is_text_type>},
    {"any-block?", is_in_set<any_block_type>},
    {"any-word?", is_in_set<any_word_type>},
    {"any-path?", is_in_set<any_path_type>},
    {"hash?", is_type<Type::Block>},
    {"list?", is_type<Type::Block>},
    {"symbol?", is_type<Type::Word>},
    {"port?", native_port_q},
    {"event?", is_in_set<never>},
};

} // namespace

NativeGroup type_test_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
