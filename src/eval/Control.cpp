// Control-flow natives. Bodies are evaluated in place (from their head in the
// current context); after each body a pending break ends the loop and is
// cleared, a pending return ends it and stays set for the enclosing call.
#include "eval/Control.h"

#include <string>

#include "core/Arithmetic.h"
#include "core/Context.h"
#include "core/Equality.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/Call.h"
#include "eval/Eval.h"
#include "eval/IntegerOperation.h"
#include "eval/Lookup.h"
#include "eval/State.h"
#include "platform/Interrupt.h"
#include "platform/Stack.h"
#include "text/Scanner.h"

namespace tovan {

namespace {

// True when the loop must stop: consumes a break, leaves a return.
inline bool loop_should_stop() {
    const Unwind unwind = g_eval.unwind;
    if (unwind == Unwind::None) [[likely]] return false;
    if (unwind == Unwind::Break) {
        g_eval.unwind = Unwind::None;
        return true;
    }
    return unwind == Unwind::Return;
}

// Counts passes against the loop limit (0: none; negative: no pass at all).
class PassCounter {
public:
    // A nonzero loop_limit() wins over the cap the caller passes; with neither, m_limit is 0 and
    // passes are not counted. PassCounter(1000000) under a loop limit of 50 therefore allows 50
    // passes.
    explicit PassCounter(int64_t cap_without_limit = 0)
        : m_limit(loop_limit() != 0 ? loop_limit() : cap_without_limit) {}
    bool allow() {
        if (m_limit == 0) return true;
        // With a limit of 3, the first three calls return true and the fourth false. Callers ask
        // this last in their loop conditions, so a loop that has ended anyway uses up no pass.
        if (m_limit < 0 || m_passes >= m_limit) return false;
        m_passes++;
        return true;
    }

private:
    int64_t m_limit;
    int64_t m_passes = 0;
};

void need_body(const Cell& body, const char* native, const char* argument) {
    if (!is_any_block(body.type)) raise_expect_arg(native, argument);
}

// A loop's body, checked once before its passes (see do_loop_pass).
void need_loop_body(const Cell& body, const char* native, const char* argument) {
    // The type is checked first, so a wrong argument is reported as such even when the stack is
    // nearly used up. Passes follow one another at the same depth, so one stack test before the
    // loop serves them all.
    need_body(body, native, argument);
    if (stack_exhausted()) raise_error("stack-overflow");
}

// A pass of a loop. A body that is one integer assignment
// (`[acc: acc + i]`) is taken here, as do_loop_pass takes it, without its
// call, and so is the first call of a body that starts with one
// (`[either ...]`, `[append s x]`), the rest going on in do_loop_pass_after;
// anything else, and a pending interrupt, goes to do_loop_pass.
[[gnu::always_inline]] inline void loop_pass(Cell& out, const Cell& body) {
    Series* s = body.series;
    if (s && s->length > 0 && !interrupt_pending()) {
        const Cell& first = *s->at(0);
        if (first.type == Type::SetWord) {
            if (s->length == 4 && !(first.flags & CellNoShortcut)) {
                // (the assignment leaves the position where evaluating it would)
                if (integer_assignment_quick(out, first, body, 1) >= 0) return;
            }
        } else if (first.type == Type::Word) {
            const Cell* held = remembered_cell(first);
            if (held) {
                int64_t i;
                if (held->type == Type::Native && held->func->control != ControlOp::None) {
                    // Gathering the condition sets the position first,
                    // unless there is none to gather.
                    if (s->length == 1) record_position(s, body.type, 0);
                    i = call_control_at(out, held->func, body, 1);
                } else if (is_callable(held->type)) {
                    record_position(s, body.type, 0);
                    i = call_function_at(out, held->func, body, 1);
                } else {
                    do_loop_pass(out, body);
                    return;
                }
                if (i < s->length) do_loop_pass_after(out, body, i);
                return;
            }
        }
    }
    do_loop_pass(out, body);
}

} // namespace

// The word is usually a loop native's own argument slot, so an unbound one
// remembers its lookup from one pass to the next.
inline void store_loop_variable(const Cell& word, const Cell& value) {
    // The entry is looked up again on every store rather than kept as a pointer, since the body
    // may have added entries to the context between passes.
    Cell* slot = lookup_word(word);
    if (slot) {
        *slot = value;
        // The assignment above writes straight into the slot, so the context code has to be told
        // separately when the new value is a native.
        if (value.type == Type::Native) context_note_store(word.symbol, value);
    } else {
        // The new entry goes into the context where the search starts, not into a parent or the
        // root.
        context_add(word.binding ? word.binding : g_eval.current, word.symbol, value);
    }
}

namespace {

void native_if(Cell& out, Cell* args, int) {
    // The body's type is looked at only when it is about to run, so a false condition with a
    // non-block second argument gives none and no error.
    if (is_truthy(args[0])) {
        need_body(args[1], "if", "then-block");
        do_block(out, args[1]);
    } else {
        out = make_none();
    }
}

void native_either(Cell& out, Cell* args, int) {
    // Only the chosen branch has to be a block; the other is neither checked nor evaluated.
    const Cell& branch = is_truthy(args[0]) ? args[1] : args[2];
    need_body(branch, "either", is_truthy(args[0]) ? "true-block" : "false-block");
    do_block(out, branch);
}

void native_unless(Cell& out, Cell* args, int) {
    if (is_truthy(args[0])) {
        out = make_none();
    } else {
        need_body(args[1], "unless", "block");
        do_block(out, args[1]);
    }
}

// Walks a block expression by expression from its head for `all` and `any`.
template <class Stop> void walk_expressions(Cell& out, const Cell& block, bool stop_value, Stop) {
    Series* s = block.series;
    int64_t end = s->length - block.index;
    int64_t i = 0;
    Cell head = block;
    head.index = 0;
    // eval_expression moves i past the expression it read. The length is read again each time
    // because the expression may have shortened the series.
    while (i < end && i < s->length) {
        Cell v;
        eval_expression(v, head, i);
        // One test serves both callers: `all` passes false and stops with none at the first falsy
        // value, `any` passes true and stops with the first truthy value itself.
        if (is_truthy(v) == stop_value) {
            out = stop_value ? v : make_none();
            return;
        }
        out = v;
    }
    // For `any`, out still holds the last falsy value here and has to become none; for `all`, the
    // last value is the result.
    if (stop_value) out = make_none();
}

void native_all(Cell& out, Cell* args, int) {
    if (!is_any_block(args[0].type)) {
        out = args[0];
        return;
    }
    // An empty block evaluates no expression, so this none is what `all []` returns.
    out = make_none();
    walk_expressions(out, args[0], false, 0);
}

void native_any(Cell& out, Cell* args, int) {
    if (!is_any_block(args[0].type)) {
        out = args[0];
        return;
    }
    walk_expressions(out, args[0], true, 0);
}

void native_else(Cell& out, Cell* args, int) { out = args[0]; }

void native_comment(Cell& out, Cell*, int) { out = make_none(); }

void native_case(Cell& out, Cell* args, int count) {
    out = make_none();
    const Cell& block = args[0];
    if (block.type != Type::Block) return;
    // Slot 0 holds the block and slot 1 the refinement's flag.
    bool all = refinement_used(args, count, 1);
    Cell head = block;
    head.index = 0;
    Series* s = block.series;
    int64_t i = 0;
    while (i < s->length) {
        Cell cond;
        eval_expression(cond, head, i);
        if (!is_truthy(cond)) {
            // After the condition, i stands on the branch, and exactly one value is skipped. The
            // branch is thus never evaluated, whatever its type.
            i++; // skip its branch
            continue;
        }
        // A truthy condition at the very end has no branch, so its own value becomes the result.
        if (i >= s->length) {
            out = cond;
            return;
        }
        // The cell is copied before it runs, because the branch may change the series and move its
        // cells.
        Cell branch = *s->at(i++);
        eval_branch(out, branch);
        // Without the refinement the first truthy condition settles the result. With it the scan
        // goes on, and a later branch that runs overwrites out.
        if (!all) return;
    }
}

bool switch_matches(const Cell& value, const Cell& element) {
    // Plain equality is tried first. What follows only lets a datatype on one side match a word on
    // the other; a refinement does not count as a word here.
    if (values_equal(element, value, false)) return true;
    const Cell* type = nullptr;
    const Cell* word = nullptr;
    if (value.type == Type::Datatype && is_word_type(element.type) && element.type != Type::Refinement) {
        type = &value;
        word = &element;
    } else if (element.type == Type::Datatype && is_word_type(value.type) && value.type != Type::Refinement) {
        type = &element;
        word = &value;
    }
    if (!type) return false;
    std::string tname = type_name(type->as_datatype());
    if (names_equal_folded(tname.c_str(), word->symbol->name)) return true;
    // The name is compared once whole and once without its final mark, so a datatype named
    // integer! matches both the word integer! and the word integer.
    if (!tname.empty() && tname.back() == '!') {
        tname.pop_back();
        return names_equal_folded(tname.c_str(), word->symbol->name);
    }
    return false;
}

void native_switch(Cell& out, Cell* args, int count) {
    out = make_none();
    const Cell& cases = args[1];
    if (cases.type == Type::Block) {
        Series* s = cases.series;
        bool matched = false;
        // Values in front of a block share it as their body. In [1 2 [a] 3 [b]], the value 1
        // matches at once, 2 is passed over and [a] runs; the value 3 passes [a] unmatched and
        // runs [b].
        for (int64_t i = 0; i < s->length; i++) {
            const Cell& e = *s->at(i);
            if (is_any_block(e.type)) {
                if (matched) {
                    // The body is copied out because e refers into the series, whose cells may
                    // move if the body changes the cases block.
                    Cell body = e;
                    do_block(out, body);
                    return;
                }
            } else if (!matched && switch_matches(args[0], e)) {
                matched = true;
            }
        }
    }
    // Reached when nothing matched, and also when a match had no block after it. Slot 2 is the
    // refinement's flag and slot 3 its argument, which is read only when the flag is set.
    if (refinement_used(args, count, 2)) eval_branch(out, args[3]);
}

void native_forever(Cell& out, Cell* args, int) {
    need_loop_body(args[0], "forever", "body");
    out = make_none();
    PassCounter passes;
    while (passes.allow()) {
        loop_pass(out, args[0]);
        if (loop_should_stop()) break;
    }
}

void native_while(Cell& out, Cell* args, int) {
    need_loop_body(args[0], "while", "cond-block");
    need_body(args[1], "while", "body-block");
    out = make_none();
    PassCounter passes;
    while (true) {
        Cell cond;
        do_loop_pass(cond, args[0]);
        if (g_eval.unwind != Unwind::None) {
            loop_should_stop();
            break;
        }
        if (!is_truthy(cond) || !passes.allow()) break;
        loop_pass(out, args[1]);
        if (loop_should_stop()) break;
    }
}

void native_until(Cell& out, Cell* args, int) {
    need_loop_body(args[0], "until", "block");
    out = make_none();
    PassCounter passes;
    while (passes.allow()) {
        do_loop_pass(out, args[0]);
        // This has to come before the test of the result: leaving on a truthy value first could
        // keep a break pending, and it would then end an outer loop too.
        if (loop_should_stop()) break;
        if (is_truthy(out)) break;
    }
}

void native_loop(Cell& out, Cell* args, int) {
    out = make_none();
    if (args[0].type != Type::Integer) raise_expect_arg("loop", "count");
    need_loop_body(args[1], "loop", "block");
    PassCounter passes;
    for (int64_t n = args[0].c; n > 0 && passes.allow(); n--) {
        loop_pass(out, args[1]);
        if (loop_should_stop()) break;
    }
}

// The context a loop variable lives in, once it has been set.
Context* variable_home(const Cell& word) {
    // The search starts where store_loop_variable starts and climbs the parents to the nearest
    // context holding the name. Called before the variable is stored, it could return null or miss
    // the entry about to be made.
    for (Context* ctx = word.binding ? word.binding : g_eval.current; ctx; ctx = ctx->parent) {
        if (context_find_index(ctx, word.symbol) >= 0) return ctx;
    }
    return nullptr;
}

void bind_unbound(Series* s, Symbol* folded, Context* home, int depth) {
    if (depth > 64) return;
    for (int64_t i = 0; i < s->length; i++) {
        const Cell* c = s->at(i);
        if ((c->type == Type::Word || c->type == Type::SetWord || c->type == Type::GetWord) &&
            !c->binding && c->symbol->folded == folded) {
            rebind_word(*s->at_mut(i), home);
        } else if ((c->type == Type::Block || c->type == Type::Paren) && c->series && c->series != s) {
            bind_unbound(c->series, folded, home, depth + 1);
        }
    }
}

// A loop body's words that name the loop variable and have no binding of
// their own are bound to the context the variable lives in, so a block of
// the body that a called function evaluates (rejoin, reform and the like
// run in their own frames) still finds the variable.
void bind_body_to_variable(const Cell& word, const Cell& body) {
    if (!is_any_block(body.type) || !body.series) return;
    // The variable must already have been stored, which is why the loops call this after their
    // first store. The body is changed in place, so the bindings outlast the loop, and a later run
    // skips the words already bound.
    Context* home = variable_home(word);
    if (home) bind_unbound(body.series, word.symbol->folded, home, 0);
}

void native_repeat(Cell& out, Cell* args, int) {
    out = make_none();
    if (!is_word_type(args[0].type)) raise_expect_arg("repeat", "word");
    if (args[1].type != Type::Integer) raise_expect_arg("repeat", "value");
    need_loop_body(args[2], "repeat", "block");
    PassCounter passes;
    int64_t count = args[1].c;
    if (count < 1 || !passes.allow()) return;
    // The first pass binds the body to the variable once it is set.
    store_loop_variable(args[0], make_integer(1));
    bind_body_to_variable(args[0], args[2]);
    loop_pass(out, args[2]);
    if (loop_should_stop()) return;
    for (int64_t i = 2; i <= count && passes.allow(); i++) {
        store_loop_variable(args[0], make_integer(i));
        loop_pass(out, args[2]);
        if (loop_should_stop()) break;
    }
}

void native_foreach(Cell& out, Cell* args, int) {
    out = make_none();
    Cell words[max_pending_refinements];
    int nwords = 0;
    if (is_word_type(args[0].type)) {
        words[nwords++] = args[0];
    } else if (args[0].type == Type::Block) {
        Series* ws = args[0].series;
        for (int64_t i = args[0].index; i < ws->length && nwords < 32; i++) {
            if (is_word_type(ws->at(i)->type)) words[nwords++] = *ws->at(i);
        }
    }
    if (nwords == 0) raise_expect_arg("foreach", "word");
    const Cell& data = args[1];
    const Cell& body = args[2];
    if (data.type != Type::String && !is_any_block(data.type)) return;
    need_loop_body(body, "foreach", "body");
    PassCounter passes;
    Series* s = data.series;
    if (data.type == Type::String) {
        for (int64_t p = data.index; p < s->length && passes.allow(); p++) {
            store_loop_variable(words[0], make_char(s->bytes()[p]));
            if (p == data.index) bind_body_to_variable(words[0], body);
            do_loop_pass(out, body);
            if (loop_should_stop()) break;
        }
        return;
    }
    for (int64_t p = data.index; p < s->length && passes.allow(); p += nwords) {
        for (int k = 0; k < nwords; k++) {
            store_loop_variable(words[k], p + k < s->length ? *s->at(p + k) : make_none());
            if (p == data.index) bind_body_to_variable(words[k], body);
        }
        loop_pass(out, body);
        if (loop_should_stop()) break;
    }
}

bool walkable(const Cell& v) {
    return v.type == Type::String || v.type == Type::Binary || v.type == Type::Block;
}

void walk_series_word(Cell& out, const Cell& word, int64_t skip, const Cell& body) {
    out = make_none();
    if (!is_word_type(word.type)) return;
    // The word must already hold the series to walk. If it has no entry the native returns none,
    // before the body's type is checked.
    Cell* slot = context_find_chain(word.binding ? word.binding : g_eval.current, word.symbol);
    if (!slot) return;
    need_body(body, "forall", "body");
    // Copied by value, since the slot is overwritten as the word moves along the series.
    const Cell original = *slot;
    PassCounter passes;
    Cell v = original;
    while (walkable(v) && v.index < v.series->length && passes.allow()) {
        do_block(out, body);
        if (loop_should_stop()) break;
        // The word is read again after the body, so the body's own moves count: a body that
        // advances it by one under a skip of 1 moves it two places in all. The walk ends if it no
        // longer holds a walkable value.
        Cell* now = context_find_chain(word.binding ? word.binding : g_eval.current, word.symbol);
        if (!now || !walkable(*now)) break;
        v = *now;
        v.index += skip;
        // The word is never stored at or past the tail. Over five elements with a skip of 2 the
        // body sees positions 0, 2 and 4, and 6 ends the walk.
        if (v.index >= v.series->length) break;
        store_loop_variable(word, v);
    }
    // Whether the walk ran out, met its limit or was stopped by break or return, the word gets
    // back the value it had at the start.
    store_loop_variable(word, original);
}

void native_forall(Cell& out, Cell* args, int) { walk_series_word(out, args[0], 1, args[1]); }

void native_forskip(Cell& out, Cell* args, int) {
    // A skip that is not an integer above zero counts as 1, so the walk moves forward.
    int64_t skip = args[1].type == Type::Integer && args[1].c > 0 ? args[1].c : 1;
    walk_series_word(out, args[0], skip, args[2]);
}

void native_for(Cell& out, Cell* args, int) {
    out = make_none();
    if (!is_word_type(args[0].type)) raise_expect_arg("for", "word");
    need_loop_body(args[4], "for", "body");
    Cell current = args[1];
    const Cell& end = args[2];
    Cell bump = args[3];
    // A step of zero would never leave the start value, so it is replaced by 1.
    if (values_equal(bump, make_decimal(0.0), false)) bump = make_integer(1);
    // The sign is that of zero compared with the step, so it is opposite to the movement: a step
    // of 2 gives -1, and a proper step must then make next compare as 1 against current.
    int direction = compare_values(make_decimal(0.0), bump); // -1: up, 1: down
    // Unlike the other loops, this one stops after a million passes when no loop limit is set.
    PassCounter passes(1000000);
    bool bound = false;
    while (passes.allow()) {
        // The end value is included: from 1 to 5 by 2 the body sees 1, 3 and 5, and 7 then
        // compares above the end.
        int order = compare_values(current, end);
        if (direction < 0 && order > 0) break;
        if (direction > 0 && order < 0) break;
        store_loop_variable(args[0], current);
        if (!bound) bind_body_to_variable(args[0], args[4]);
        bound = true;
        do_loop_pass(out, args[4]);
        if (loop_should_stop()) break;
        Cell next;
        // The step is added to the loop's own copy, not to the variable, so assignments in the
        // body do not shift the sequence.
        arithmetic(next, current, bump, ArithOp::Add);
        // A step that wraps past the end of the range, or no longer moves
        // the value, would never reach the end: the loop ends instead.
        if (compare_values(next, current) != -direction) break;
        current = next;
    }
}

void native_remove_each(Cell& out, Cell* args, int) {
    const Cell& data = args[1];
    // The result refers to the same series the loop removes from, so the caller gets the argument
    // itself, shortened in place.
    out = data;
    if (data.type != Type::Block) return;
    if (!is_word_type(args[0].type)) raise_expect_arg("remove-each", "word");
    need_body(args[2], "remove-each", "body");
    Series* s = data.series;
    int64_t i = data.index;
    bool bound = false;
    while (i < s->length) {
        store_loop_variable(args[0], *s->at(i));
        if (!bound) bind_body_to_variable(args[0], args[2]);
        bound = true;
        Cell result;
        if (g_eval.unwind == Unwind::None) do_block(result, args[2]);
        else result = make_unset();
        // A removal brings the next element to position i, so i moves on only when the element is
        // kept. Removing even numbers from [1 2 3 4] takes 2 at position 1, keeps 3 there, then
        // takes 4 at position 2, leaving [1 3].
        if (is_truthy(result)) series_remove(s, i, 1);
        else i++;
    }
}

void native_reduce(Cell& out, Cell* args, int) { out = reduce_value(args[0]); }

void native_compose(Cell& out, Cell* args, int) {
    const Cell& block = args[0];
    if (!is_any_block(block.type)) raise_expect_arg("compose", "value");
    Series* s = block.series;
    Cell result = make_block(s->length > 0 ? s->length : 1);
    // Only parens at the top level are evaluated; a nested block is appended as it stands and
    // still shares its series with the source.
    for (int64_t i = 0; i < s->length; i++) {
        Cell v = *s->at(i);
        if (v.type == Type::Paren) {
            Cell r;
            do_block(r, v);
            // A paren whose result is a block of one value contributes that value: a result of [5]
            // adds 5, while an empty block or [5 6] is added as one nested block.
            if (r.type == Type::Block && r.series->length == 1) r = *r.series->at(0);
            series_append_cell(result.series, r);
        } else {
            series_append_cell(result.series, v);
        }
    }
    out = result;
}

// The initialisers save the outer collect's state and the destructor puts it back, so nested
// collects each keep their own target and an error thrown out of the body does not leave
// collecting switched on.
struct CollectScope {
    Cell saved_target = g_eval.collect_target;
    bool saved_active = g_eval.collect_active;
    ~CollectScope() {
        g_eval.collect_target = saved_target;
        g_eval.collect_active = saved_active;
    }
};

void native_collect(Cell& out, Cell* args, int) {
    need_body(args[0], "collect", "body");
    CollectScope scope;
    Cell target = make_block(8);
    // Both cells refer to one series, so what `keep` appends through g_eval shows up in target.
    // The body's own value is dropped.
    g_eval.collect_target = target;
    g_eval.collect_active = true;
    Cell ignored;
    do_block(ignored, args[0]);
    out = target;
}

void native_keep(Cell& out, Cell* args, int) {
    // Outside a collect nothing is stored, and `keep` just returns its argument.
    if (g_eval.collect_active) series_append_cell(g_eval.collect_target.series, args[0]);
    out = args[0];
}

// Null until set_script_reader is called; until then `do` on a file raises an error.
ScriptReader script_reader = nullptr;

void native_do(Cell& out, Cell* args, int) {
    const Cell& v = args[0];
    switch (v.type) {
    case Type::String: {
        // An index beyond the end, possible after the series has been shortened, gives a length of
        // zero rather than a negative one turned into a huge size_t.
        int64_t n = v.series->length - v.index;
        Cell block = load_block(v.series->chars() + v.index, static_cast<size_t>(n > 0 ? n : 0));
        do_block(out, block);
        return;
    }
    case Type::Block:
    case Type::Paren:
        do_block(out, v);
        return;
    case Type::File: {
        if (!script_reader) raise_error("native-not-implemented", "do file!");
        Cell block;
        script_reader(v, &block);
        do_block(out, block);
        return;
    }
    case Type::Function:
    case Type::Native:
    case Type::Routine:
        // The function is started with no arguments; values that follow it are not gathered for
        // it.
        dispatch(out, v.func, nullptr, 0);
        return;
    default:
        out = v;
        return;
    }
}

void native_use(Cell& out, Cell* args, int) {
    // The new context has the current one as its parent, so names that are not listed are still
    // found outside.
    Context* ctx = context_new(g_eval.current);
    if (is_any_block(args[0].type)) {
        Series* s = args[0].series;
        for (int64_t i = 0; i < s->length; i++) {
            if (s->at(i)->type == Type::Word) context_add(ctx, s->at(i)->symbol, make_unset());
        }
    } else {
        raise_expect_arg("use", "vars");
    }
    need_body(args[1], "use", "body");
    Context* saved = g_eval.current;
    g_eval.current = ctx;
    do_block(out, args[1]);
    // A pending break or return still passes here, as do_block returns normally for it. A thrown
    // error does not; try, attempt and catch restore the current context themselves.
    g_eval.current = saved;
}

const NativeBinding bindings[] = {
    {"if", native_if},           {"either", native_either},   {"unless", native_unless},
    {"all", native_all},         {"any", native_any},         {"else", native_else},
    {"comment", native_comment}, {"case", native_case},       {"switch", native_switch},
    {"forever", native_forever}, {"while", native_while},     {"until", native_until},
    {"loop", native_loop},       {"repeat", native_repeat},   {"foreach", native_foreach},
    {"forall", native_forall},   {"forskip", native_forskip}, {"for", native_for},
    {"remove-each", native_remove_each}, {"reduce", native_reduce}, {"compose", native_compose},
    {"collect", native_collect}, {"keep", native_keep},       {"do", native_do},
    {"use", native_use},
};

} // namespace

void set_script_reader(ScriptReader reader) { script_reader = reader; }

void set_loop_variable(const Cell& word, const Cell& value) { store_loop_variable(word, value); }

NativeGroup control_natives() {
    // The count comes from the array, so a new native needs only its row in the table.
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
