// SDP reader: the order of lines, the fields of each line type and where each line goes.
#include <cstring>

#include "sdp_detail.h"
#include "sdp_line_reader.h"
#include "sipcore/trace.h"

namespace {

using namespace sdp_detail;

// Fills a description from SDP text in one pass, with the grammar held as the order of reads in
// Parser::run. A read consumes the next line only when it has the type asked for; store then
// passes the value to a method that cuts it into views, copies them and links the result. Once an
// m= line is stored, media_ directs i, c, b, k and a lines to that media instead of the session. A
// failed parse returns -1 and leaves what was stored so far in the caller's record.
constexpr const char* kTraceSource = "sdp_message";
constexpr int kTraceLevel = 7;

// The end of one list, so that appending while reading does not walk the list each time.
// It follows one list at a time; handed another list, it finds that list's end first.
class ListTail {
  public:
    // Returns 0, or -4 with the list unchanged; the element then still belongs to the caller.
    int append(sipc_list_head* list, void* element) {
        // The walk to the end also makes this work for a list that already held nodes before
        // parsing began.
        if (list != list_) {
            list_ = list;
            link_ = &list->first;
            while (*link_ != nullptr) link_ = &(*link_)->next;
        }
        auto* node = static_cast<sipc_list_node*>(sipc_mem_alloc(sizeof(sipc_list_node)));
        if (node == nullptr) return -4;
        node->next = nullptr;
        node->element = element;
        *link_ = node;
        link_ = &node->next;
        ++list->count;
        return 0;
    }

  private:
    sipc_list_head* list_ = nullptr;
    // The null link the next node goes into: the list's own first while it is empty, otherwise the
    // last node's next. It stays right only while nothing else adds or removes nodes.
    sipc_list_node** link_ = nullptr;
};

// Owned copies of up to six fields; all present or none.
template <std::size_t N>
bool copyAll(const std::string_view (&views)[N], OwnedText (&texts)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (views[i].data() == nullptr) continue;  // an optional field that is absent
        texts[i].reset(duplicate(views[i]));
        // Copies made before the failure stay in texts, whose owner releases them.
        if (texts[i] == nullptr) return false;
    }
    return true;
}

// A new element of two text fields from two views (the second may be absent), or null.
template <class T>
Owned<T> newPair(const std::string_view (&views)[2], char* T::*first, char* T::*second) {
    // Both copies and the element have owners until everything has succeeded, so an early return
    // leaks nothing. An absent second view leaves its field null.
    OwnedText texts[2];
    Owned<T> element(allocZeroed<T>());
    if (element == nullptr || !copyAll(views, texts)) return nullptr;
    (*element).*first = texts[0].release();
    (*element).*second = texts[1].release();
    return element;
}

// Hands element over to the list; false (element kept) when memory runs out.
template <class T>
bool appendTo(ListTail& tail, sipc_list_head* list, Owned<T>& element) {
    // A null element is refused too, so callers can pass the result of newPair or duplicate on
    // without testing it first.
    if (element == nullptr || tail.append(list, element.get()) != 0) return false;
    element.release();
    return true;
}

// Read: the line was consumed and stored. Absent: a line of another type is waiting, untouched.
// Fail: the line is malformed or memory ran out. End: the description ended, which is reported
// only after the first t= line.
enum class Step { Read, Absent, Fail, End };

class Parser {
  public:
    Parser(sdp_message_record* sdp, const char* text, std::size_t size)
        : sdp_(sdp), lines_(text, size) {}

    int run();

  private:
    Step read(char type);
    // Reads lines of one type until one is not read, so the result is Absent, Fail or End; no such
    // line at all is simply Absent.
    Step readMany(char type) {
        Step step;
        while ((step = read(type)) == Step::Read) {
        }
        return step;
    }
    bool store(char type, std::string_view value);
    bool storeText(char*& slot, std::string_view value);
    bool appendText(ListTail& tail, sipc_list_head* list, std::string_view value);
    bool storeOrigin(std::string_view value);
    bool storeConnection(std::string_view value);
    bool storeBandwidth(std::string_view value);
    bool storeTime(std::string_view value);
    bool storeKey(std::string_view value);
    bool storeAttribute(std::string_view value);
    bool storeMedia(std::string_view value);

    // Belongs to the caller, also when parsing fails.
    sdp_message_record* sdp_;
    LineReader lines_;
    bool pastTime_ = false;              // the first t= line has been read
    sdp_media_record* media_ = nullptr;  // the newest media
    sdp_time_record* time_ = nullptr;    // the newest time record
    // The tails for connections, bandwidths and attributes move from the session's or an older
    // media's list to the newest media's list at its first such line; repeats_ does the same for
    // time records.
    ListTail emails_, phones_, times_, repeats_, media_tail_, connections_, bandwidths_,
        attributes_;
};

// One attempt at a line of the given type. After the first t= line an empty line or the
// end of the text ends the description.
Step Parser::read(char type) {
    // This test must come before the peek: at the end of the text peekType finds no "=", and a
    // normal end would turn into Fail.
    if (pastTime_ && lines_.atEmptyLine()) return Step::End;
    char found = 0;
    if (!lines_.peekType(&found)) return Step::Fail;
    // The position has not moved, so the next read can ask for another type at the same line.
    if (found != type) return Step::Absent;
    std::string_view value;
    if (!lines_.takeValue(&value)) return Step::Fail;
    return store(type, value) ? Step::Read : Step::Fail;
}

bool Parser::store(char type, std::string_view value) {
    sdp_media_record* media = media_;
    switch (type) {
        case 'v':
            return storeText(sdp_->version, value);
        case 'o':
            return storeOrigin(value);
        case 's':
            return storeText(sdp_->session_name, value);
        case 'u':
            return storeText(sdp_->uri, value);
        case 'z':
            return storeText(sdp_->zone_adjustments, value);
        case 'e':
            return appendText(emails_, &sdp_->emails, value);
        case 'p':
            return appendText(phones_, &sdp_->phones, value);
        case 'i':
            // Before the first m= line media_ is null and the text describes the session;
            // afterwards it describes the newest media.
            return storeText(media ? media->information : sdp_->information, value);
        case 'r':
            return time_ != nullptr && appendText(repeats_, &time_->repeats, value);
        case 'c':
            return storeConnection(value);
        case 'b':
            return storeBandwidth(value);
        case 't':
            return storeTime(value);
        case 'k':
            return storeKey(value);
        case 'a':
            return storeAttribute(value);
        case 'm':
            return storeMedia(value);
        default:
            return false;
    }
}

bool Parser::storeText(char*& slot, std::string_view value) {
    char* text = duplicate(value);
    if (text == nullptr) return false;
    // The old text goes only after the new copy exists. A repeated line therefore wins over the
    // earlier one, as when s= stands both before and after o=.
    replace(slot, text);
    return true;
}

bool Parser::appendText(ListTail& tail, sipc_list_head* list, std::string_view value) {
    OwnedText text(duplicate(value));
    return appendTo(tail, list, text);
}

bool Parser::storeOrigin(std::string_view value) {
    Fields fields(value);
    std::string_view views[6];
    // Five fields end at a space and the sixth takes the rest: "- 1 2 IN IP4 host" gives "-", "1",
    // "2", "IN", "IP4" and "host". Two spaces in a row make an empty field and fail.
    for (int i = 0; i < 5; ++i)
        if (!fields.until(' ', &views[i])) return false;
    OwnedText texts[6];
    if (!fields.last(&views[5]) || !copyAll(views, texts)) return false;
    char** slots[6] = {
        &sdp_->origin_user,    &sdp_->origin_session_id, &sdp_->origin_session_version,
        &sdp_->origin_nettype, &sdp_->origin_addrtype,   &sdp_->origin_address};
    // Reached only when all six copies exist, so the description never holds a mix of old and new
    // origin fields.
    for (int i = 0; i < 6; ++i) replace(*slots[i], texts[i].release());
    return true;
}

bool Parser::storeConnection(std::string_view value) {
    Fields fields(value);
    std::string_view views[5];  // network type, address type, address, TTL, count
    if (!fields.until(' ', &views[0]) || !fields.until(' ', &views[1])) return false;
    if (fields.has('/')) {
        if (!fields.until('/', &views[2])) return false;
        // "host/127/3" gives address "host", TTL "127" and count "3"; "host/127" leaves the count
        // absent, and "host/" fails because the TTL would be empty.
        if (fields.has('/') ? !fields.until('/', &views[3]) || !fields.last(&views[4])
                            : !fields.last(&views[3]))
            return false;
    } else if (!fields.last(&views[2])) {
        return false;
    }
    OwnedText texts[5];
    Owned<sdp_connection_record> connection(allocZeroed<sdp_connection_record>());
    if (connection == nullptr || !copyAll(views, texts)) return false;
    connection->nettype = texts[0].release();
    connection->addrtype = texts[1].release();
    connection->address = texts[2].release();
    connection->ttl = texts[3].release();
    connection->count = texts[4].release();
    // A media keeps a list of connections, while the session has a single slot where a later one
    // replaces the earlier.
    if (media_ != nullptr) return appendTo(connections_, &media_->connections, connection);
    replace(sdp_->connection, connection.release());
    return true;
}

bool Parser::storeBandwidth(std::string_view value) {
    Fields fields(value);
    std::string_view views[2];
    // "AS:64" gives type "AS" and value "64"; both parts are required.
    if (!fields.until(':', &views[0]) || !fields.last(&views[1])) return false;
    auto bandwidth = newPair(views, &sdp_bandwidth_record::type, &sdp_bandwidth_record::value);
    return appendTo(bandwidths_, media_ ? &media_->bandwidths : &sdp_->bandwidths, bandwidth);
}

bool Parser::storeTime(std::string_view value) {
    Fields fields(value);
    std::string_view views[2];
    if (!fields.until(' ', &views[0]) || !fields.last(&views[1])) return false;
    auto time = newPair(views, &sdp_time_record::start, &sdp_time_record::stop);
    // Taken before the append, which empties the owner on success. time_ changes only once the
    // record is in the list, so r= lines never attach to a record that was dropped.
    sdp_time_record* added = time.get();
    if (!appendTo(times_, &sdp_->times, time)) return false;
    time_ = added;
    return true;
}

// k= and a= share their form: "name:value", or a whole value as the name alone.
bool cutNameValue(std::string_view value, std::string_view (&views)[2]) {
    Fields fields(value);
    // "sendrecv" becomes a name without a value. "rtpmap:8 PCMA/8000" splits at the first colon
    // into "rtpmap" and "8 PCMA/8000". With a colon present, an empty part on either side fails
    // the parse.
    if (!fields.has(':')) return fields.last(&views[0]);
    return fields.until(':', &views[0]) && fields.last(&views[1]);
}

bool Parser::storeKey(std::string_view value) {
    std::string_view views[2];
    if (!cutNameValue(value, views)) return false;
    auto key = newPair(views, &sdp_key_record::method, &sdp_key_record::key);
    // Without this check a failed allocation would clear the key slot and still report success.
    if (key == nullptr) return false;
    replace(media_ ? media_->key : sdp_->key, key.release());
    return true;
}

bool Parser::storeAttribute(std::string_view value) {
    std::string_view views[2];
    if (!cutNameValue(value, views)) return false;
    auto attribute = newPair(views, &sdp_attribute_record::name, &sdp_attribute_record::value);
    return appendTo(attributes_, media_ ? &media_->attributes : &sdp_->attributes, attribute);
}

bool Parser::storeMedia(std::string_view value) {
    Fields fields(value);
    std::string_view views[4];  // media, port, port count, protocol
    if (!fields.until(' ', &views[0])) return false;
    // Only a slash before the next space belongs to the port: "4000/2 RTP/AVP 0" has port count
    // "2", while in "4000 RTP/AVP 0" the slash is part of the protocol.
    if (fields.hasBefore('/', ' ')) {
        if (!fields.until('/', &views[1]) || !fields.until(' ', &views[2])) return false;
    } else if (!fields.until(' ', &views[1])) {
        return false;
    }
    // The protocol may end the line, which gives a media with no payloads.
    if (!(fields.has(' ') ? fields.until(' ', &views[3]) : fields.last(&views[3]))) return false;
    OwnedText texts[4];
    Owned<sdp_media_record> media(allocZeroed<sdp_media_record>());
    if (media == nullptr || !copyAll(views, texts)) return false;
    media->media = texts[0].release();
    media->port = texts[1].release();
    media->port_count = texts[2].release();
    media->protocol = texts[3].release();
    // A local tail, because the list belongs to a media that is not yet part of the description
    // and is destroyed whole on failure.
    ListTail payloads;
    std::string_view payload;
    while (fields.has(' ')) {
        if (!fields.until(' ', &payload) || !appendText(payloads, &media->payloads, payload))
            return false;
    }
    // For "0 8" the loop takes "0" and this step takes "8". One trailing space leaves nothing here
    // and is accepted.
    if (!fields.empty() &&
        (!fields.last(&payload) || !appendText(payloads, &media->payloads, payload)))
        return false;
    sdp_media_record* added = media.get();
    if (!appendTo(media_tail_, &sdp_->media, media)) return false;
    media_ = added;
    return true;
}

int Parser::run() {
    // Strict up to the first t= line: every line must stand in its place.
    if (read('v') != Step::Read || read('s') == Step::Fail || read('o') != Step::Read) return -1;
    // s= is optional on both sides of o=, so a description without a session name is still read.
    Step session = read('s');
    if (session == Step::Fail) return -1;
    if (session == Step::Absent)
        SIPC_TRACE(kTraceLevel,
                   "The \"s\" parameter is mandatory, but this packet does not contain any! - "
                   "anyway, we don't mind about it.\n");
    // Optional lines may be missing but not reordered: an e= line after p= is still waiting when
    // t= is required, and the parse fails.
    if (read('i') == Step::Fail || read('u') == Step::Fail || readMany('e') == Step::Fail ||
        readMany('p') == Step::Fail)
        return -1;
    if (sdp_->emails.count == 0 && sdp_->phones.count == 0)
        SIPC_TRACE(kTraceLevel,
                   "The rfc2327 says there should be at least an email or a phone header!- "
                   "anyway, we don't mind about it.\n");
    if (read('c') == Step::Fail || readMany('b') == Step::Fail || read('t') != Step::Read)
        return -1;

    // Lenient from here: an empty line or a line that fits nowhere ends the description.
    pastTime_ = true;
    Step step;
    // Alternates between the two types so that r= lines follow their own t= line: for t, r, r, t,
    // r the first time record gets two repeats and the second one.
    do {
        step = read('r');
        if (step == Step::Absent) step = read('t');
    } while (step == Step::Read);
    if (step != Step::Absent) return step == Step::Fail ? -1 : 0;

    const char sessionTail[] = {'z', 'k', 'a'};
    for (char type : sessionTail) {
        // z= and k= are read at most once, a= as often as it occurs. Absent moves on to the next
        // type at the same line.
        step = type == 'a' ? readMany(type) : read(type);
        if (step == Step::Fail || step == Step::End) return step == Step::Fail ? -1 : 0;
    }
    // Media cycles: a cycle that does not begin with an m= line is the last one.
    const char mediaLines[] = {'i', 'c', 'b', 'k', 'a'};
    for (;;) {
        Step media = read('m');
        if (media == Step::Fail || media == Step::End) return media == Step::Fail ? -1 : 0;
        // These lines must keep this order within a media. After "m=", "a=" an "i=" line is Absent
        // for the next m= read, so a last cycle begins and stores it in the same media.
        for (char type : mediaLines) {
            step = type == 'i' || type == 'k' ? read(type) : readMany(type);
            if (step == Step::Fail || step == Step::End) return step == Step::Fail ? -1 : 0;
        }
        // Whatever follows this last cycle is left unread and the parse still succeeds.
        if (media == Step::Absent) return 0;
    }
}

}  // namespace

int sdp_message_parse_buffer(sdp_message_record* sdp, const char* data, std::size_t length) {
    // Null data is allowed with length 0, but the missing v= line then makes the parse fail with
    // -1.
    if (sdp == nullptr || (data == nullptr && length != 0)) return -1;
    while (length > 0 && data[length - 1] == '\0') --length;  // padding after the text
    return Parser(sdp, data, length).run();
}

int sdp_message_parse_text(sdp_message_record* sdp, const char* text) {
    if (text == nullptr) return -1;
    return sdp_message_parse_buffer(sdp, text, std::strlen(text));
}
