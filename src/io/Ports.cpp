// Ports are objects with marker fields. A sound port plays WAVE data inserted
// into it; an SMTP port holds its connection in `__sock` (-1 while closed)
// and sends each inserted [sender recipients message] block; any other spec
// gives an inert port with feel, spec, state and data.
#include "io/Ports.h"

#include <string>
#include <vector>

#include "core/Context.h"
#include "core/PortMark.h"
#include "core/Series.h"
#include "core/Symbol.h"
#include "eval/State.h"
#include "io/Files.h"
#include "io/NetClients.h"
#include "io/NetReply.h"
#include "io/Wave.h"
#include "natives/SeriesModify.h"
#include "platform/Sound.h"

namespace tovan {

namespace {

// Recipients past this count are left out without an error.
constexpr int max_recipients = 128;
constexpr int64_t default_smtp_port = 25;

// Gives a pointer to the stored cell, so writing through it changes the object. Null stands for a
// value that is not an object or a field that is not found, and callers must test for it.
Cell* own_field(const Cell& object, const char* name) {
    if (object.type != Type::Object || !object.context) return nullptr;
    return context_find(object.context, intern(name));
}

// Changes an existing field only and never adds one. A port must therefore be created with every
// field that is set later, such as state, data or __sock.
void set_field(const Cell& object, const char* name, const Cell& value) {
    Cell* field = own_field(object, name);
    if (field) *field = value;
}

// Text of a string-like value from its index, or a word's name; anything
// else gives no text.
std::string value_text(const Cell& v) {
    if (is_text_type(v.type)) return text_from_index(v);
    if (v.type == Type::Word || v.type == Type::LitWord) return v.symbol->name;
    return {};
}

Cell text_or_none(const std::string& text) {
    return text.empty() ? make_none() : make_string(text.data(), text.size());
}

// The value after a set-word named `key` (letter case ignored) from the
// block's index; none when there is no such pair.
Cell spec_lookup(const Cell& block, const char* key) {
    Symbol* folded = intern(key)->folded;
    // Stopping one short of the end means a set-word in last place, with no value after it, is not
    // matched. The first match wins, and its value is returned as it stands in the block, without
    // evaluation.
    for (int64_t i = block.index; i + 1 < block.series->length; i++) {
        const Cell* c = block.series->at(i);
        if (c->type == Type::SetWord && c->symbol->folded == folded) return *block.series->at(i + 1);
    }
    return make_none();
}

// Follows object fields from the root context, one name at a time.
Cell root_path(std::initializer_list<const char*> names) {
    Cell at = make_none();
    Context* ctx = g_eval.root;
    for (const char* name : names) {
        if (!ctx) return make_none();
        Cell* field = context_find(ctx, intern(name));
        if (!field) return make_none();
        at = *field;
        // A value that is not an object may end the path but not continue it: the null context
        // makes the next name give none.
        ctx = at.type == Type::Object ? at.context : nullptr;
    }
    return at;
}

bool is_smtp_word(const Cell& v) {
    if (v.type != Type::Word && v.type != Type::LitWord) return false;
    Symbol* f = v.symbol->folded;
    return f == intern("smtp")->folded || f == intern("esmtp")->folded;
}

Cell new_port(std::initializer_list<std::pair<const char*, Cell>> fields) {
    Context* ctx = context_new(g_eval.current, static_cast<int32_t>(fields.size()));
    for (const auto& [name, value] : fields) context_add(ctx, intern(name), value);
    return make_object(ctx);
}

// The URL is kept whole under url and not split into host or path. data and state start as none
// and are filled by sound_insert.
Cell sound_port(const Cell& spec) {
    Cell none = make_none();
    return new_port({{"scheme", make_word(Type::Word, intern("sound"))},
                     {"host", none}, {"port-id", none}, {"user", none}, {"pass", none},
                     {"target", none}, {"path", none}, {"url", spec}, {"data", none},
                     {"state", none}, {"size", none}, {"status", none},
                     {"__port", make_logic(true)}, {"locals", none}});
}

// Settings come from the spec block first, then from the system object: host tries schemes/default
// and then network/smtp, while the others use schemes/esmtp. No connection is made here; __sock
// starts at -1 and smtp_insert opens it.
Cell smtp_port(const Cell& spec, const Cell& scheme) {
    Cell host = spec_lookup(spec, "host");
    if (host.type == Type::None) {
        host = root_path({"system", "schemes", "default", "host"});
        if (host.type == Type::None) host = root_path({"system", "network", "smtp"});
    }
    Cell port = spec_lookup(spec, "port-id");
    // The test is for an integer, not for none, so a port-id of another type in the spec also
    // falls back, at last to 25.
    if (port.type != Type::Integer) port = root_path({"system", "schemes", "esmtp", "port-id"});
    if (port.type != Type::Integer) port = make_integer(default_smtp_port);
    Cell user = spec_lookup(spec, "user");
    if (user.type == Type::None) user = root_path({"system", "schemes", "esmtp", "user"});
    Cell pass = spec_lookup(spec, "pass");
    if (pass.type == Type::None) pass = root_path({"system", "schemes", "esmtp", "pass"});
    Cell none = make_none();
    Cell scheme_word = scheme.type == Type::Word || scheme.type == Type::LitWord
                           ? make_word(Type::Word, scheme.symbol)
                           : make_word(Type::Word, intern("esmtp"));
    return new_port({{"scheme", scheme_word},
                     {"host", text_or_none(value_text(host))},
                     {"port-id", port},
                     {"user", text_or_none(value_text(user))},
                     {"pass", text_or_none(value_text(pass))},
                     {"data", none}, {"state", none},
                     {"__port", make_logic(true)}, {"__smtp", make_logic(true)},
                     {"__sock", make_integer(-1)}});
}

// Only builds the port object; neither a sound nor a connection is started. A URL of another
// scheme, or a block whose scheme is neither smtp nor esmtp, falls through to the inert port.
void native_open(Cell& out, Cell* args, int) {
    const Cell& spec = args[0];
    if (spec.type == Type::Url && net::starts_with_folded(text_from_index(spec), "sound://")) {
        out = sound_port(spec);
        return;
    }
    if (spec.type == Type::Block) {
        Cell scheme = spec_lookup(spec, "scheme");
        if (is_smtp_word(scheme)) {
            out = smtp_port(spec, scheme);
            return;
        }
    }
    Cell none = make_none();
    out = new_port({{"feel", none}, {"spec", none}, {"state", none}, {"data", none}});
}

std::string field_text(const Cell& port, const char* name) {
    Cell* field = own_field(port, name);
    return field ? value_text(*field) : std::string();
}

// A missing or non-integer __sock reads as -1, so callers need only one test, sock < 0, for a
// closed port.
int64_t socket_of(const Cell& port) {
    Cell* sock = own_field(port, "__sock");
    return sock && sock->type == Type::Integer ? sock->as_integer() : -1;
}

void native_close(Cell& out, Cell* args, int) {
    const Cell& port = args[0];
    out = make_none();
    // SMTP ports carry the __port mark as well, so they are tested first and return before the
    // sound branch.
    if (is_smtp_port(port)) {
        int64_t sock = socket_of(port);
        if (sock >= 0) {
            smtp_close(static_cast<int>(sock));
            // With -1 stored, a second close does nothing and a later insert connects again
            // instead of using a closed descriptor.
            set_field(port, "__sock", make_integer(-1));
        }
        return;
    }
    if (is_port(port)) {
        sound_stop();
        set_field(port, "state", make_none());
    }
}

// [sender recipients message] through the port's connection, opened on the
// first message.
void smtp_insert(Cell& out, const Cell& port, const Cell& value) {
    // Three values are needed from the block's index on; further ones are ignored. The code below
    // reads items[0] to items[2] and relies on raise_error not coming back.
    if (value.type != Type::Block || value.series->length - value.index < 3) {
        raise_error("invalid-arg", "smtp message");
    }
    const Cell* items = value.series->at(value.index);
    std::string sender = value_text(items[0]);
    std::string message = value_text(items[2]);
    std::vector<std::string> recipients;
    const Cell& to = items[1];
    // A block may mix strings, files, URLs and emails; other items, words included, are skipped
    // and not evaluated. A single recipient outside a block must be an email or a string.
    if (to.type == Type::Block) {
        for (int64_t i = to.index; i < to.series->length && recipients.size() < max_recipients; i++) {
            const Cell* r = to.series->at(i);
            if (r->type == Type::String || r->type == Type::File || r->type == Type::Url ||
                r->type == Type::Email) {
                recipients.push_back(text_from_index(*r));
            }
        }
    } else if (to.type == Type::Email || to.type == Type::String) {
        recipients.push_back(text_from_index(to));
    }
    std::string host = field_text(port, "host");
    int64_t sock = socket_of(port);
    // The connection is kept in the port after the first message, so later inserts skip this step.
    // Host, port-id, user and pass are read from the port's fields, so changes to them take effect
    // only at the next connection.
    if (sock < 0) {
        Cell* port_id = own_field(port, "port-id");
        int64_t number = port_id && port_id->type == Type::Integer ? port_id->as_integer() : 0;
        sock = smtp_open(host, number, field_text(port, "user"), field_text(port, "pass"));
        if (sock < 0) raise_error("cannot-open", host.c_str());
        set_field(port, "__sock", make_integer(sock));
    }
    // A failed send may leave the SMTP dialogue halfway, so the connection is given up. Storing -1
    // before raising the error lets the next insert start with a new one.
    if (!smtp_send(static_cast<int>(sock), sender, recipients, message)) {
        smtp_close(static_cast<int>(sock));
        set_field(port, "__sock", make_integer(-1));
        raise_error("cannot-open", host.c_str());
    }
    // The result is the inserted message block, whereas sound_insert gives the port.
    out = value;
}

// WAVE bytes (or a sound object) start playing; the port's state becomes the
// playing time in milliseconds, which wait on the port then waits for.
void sound_insert(Cell& out, const Cell& port, const Cell& value) {
    Cell sound = value;
    // Binary data is decoded from its index; any other value is used as it is. If no object
    // results, data stays none, so state becomes 0 and nothing is played.
    if (value.type == Type::Binary) {
        sound = wave_to_sound(value.series->bytes() + value.index,
                              static_cast<size_t>(value.series->length - value.index));
    }
    Cell data = make_none();
    int64_t rate = 0, channels = 1, bits = 16;
    if (sound.type == Type::Object) {
        // A field that is missing or not an integer takes the fallback: one channel, 16 bits, and
        // a rate of 0, which leaves the playing time at 0.
        auto integer = [&](const char* name, int64_t fallback) {
            Cell* f = own_field(sound, name);
            return f && f->type == Type::Integer ? f->as_integer() : fallback;
        };
        Cell* d = own_field(sound, "data");
        if (d) data = *d;
        rate = integer("rate", 0);
        channels = integer("channels", 1);
        bits = integer("bits", 16);
    }
    int64_t bytes = data.type == Type::Binary ? data.series->length - data.index : 0;
    if (bytes < 0) bytes = 0;
    // The divisor is the number of bytes per second. Two channels at 44100 with 16 bits give
    // 176400, so 352800 bytes last 2000 ms. The check for a positive divisor avoids dividing by
    // zero.
    int64_t divisor = channels * rate * bits / 8;
    int64_t ms = divisor > 0 ? bytes * 1000 / divisor : 0;
    // Both fields are replaced even when there is nothing to play, so no time from an earlier
    // sound remains for wait.
    set_field(port, "data", data);
    set_field(port, "state", make_integer(ms));
    if (bytes > 0) {
        sound_play(data.series->bytes() + data.index, static_cast<size_t>(bytes), rate, channels, bits);
    }
    out = port;
}

// Tells by its result whether the target was a port. On false, out has not been touched. The SMTP
// test comes first, as in native_close.
bool port_insert(Cell& out, const Cell& port, const Cell& value) {
    if (is_smtp_port(port)) {
        smtp_insert(out, port, value);
        return true;
    }
    if (is_port(port)) {
        sound_insert(out, port, value);
        return true;
    }
    return false;
}

const NativeBinding bindings[] = {{"open", native_open}, {"close", native_close}};

} // namespace

// Registers port_insert, which is local to this file and reached through this hook. Without the
// call, an insert into a port would not get to smtp_insert or sound_insert.
void install_ports() {
    install_port_insert(port_insert);
    install_wave_loader();
}

NativeGroup port_natives() {
    return {bindings, static_cast<int>(sizeof bindings / sizeof bindings[0])};
}

} // namespace tovan
