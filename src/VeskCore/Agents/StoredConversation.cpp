/*
 * Converts a conversation record to and from the JSON of its file. On the way out, trimmed()
 * limits the number of entries and the length of their texts, and encoded() writes a record
 * through JSONWriter without cutting anything itself. On the way in, decode() reads through
 * Reader, which gathers failures in one flag, and passes the record through settled(). The keys
 * and words written by encoded() and writeEntry() are the ones decode(), entryFrom() and their
 * helpers look for, so a change of format has to be made on both sides. titleFrom() derives a
 * short title from a text.
 */
#include "Agents/StoredConversation.h"

#include "ReferenceDate.h"

#include "GraphemeText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vesk {

namespace {

JSONValue dateValue(const QDateTime &date)
{
    return ReferenceDate::seconds(date);
}

// An empty result makes decode() refuse the whole file.
std::optional<QDateTime> dateFrom(double seconds)
{
    return ReferenceDate::date(seconds);
}

QString uuidText(const QUuid &id)
{
    // QUuid prints lower-case digits; upper case matches the names of the archive's files.
    // uuidFrom() reads either case.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// These words are stored in files, and toolCallFrom() compares against the same ones: a word it
// does not know makes decode() drop the entry. The return after the switch covers a value outside
// the enumerators.
const char *statusName(StoredConversation::ToolCall::Status status)
{
    switch (status) {
    case StoredConversation::ToolCall::Status::Running: return "running";
    case StoredConversation::ToolCall::Status::Done: return "done";
    case StoredConversation::ToolCall::Status::Failed: return "failed";
    }
    return "failed";
}

const char *kindName(StoredConversation::Approval::Kind kind)
{
    // approvalFrom() has to know both words; a further kind would be stored as "runCode" until it
    // gets a word here.
    return kind == StoredConversation::Approval::Kind::Install ? "install" : "runCode";
}

const char *decisionName(StoredConversation::Approval::Decision decision)
{
    switch (decision) {
    case StoredConversation::Approval::Decision::Pending: return "pending";
    case StoredConversation::Approval::Decision::Approved: return "approved";
    case StoredConversation::Approval::Decision::Skipped: return "skipped";
    }
    return "skipped";
}

// The marker is added on top of the cap, so a shortened text is itself longer than the cap. With a
// cap of 5, "abcdefg" becomes "abcde" followed by the marker.
QString capped(const QString &text, qsizetype cap)
{
    if (!GraphemeText::isLongerThan(text, cap))
        return text;
    return GraphemeText::prefix(text, cap) + StoredConversation::truncationMarker();
}

// Rebuilds arrays and objects around their shortened texts. The limit holds for each text
// separately, not for the value as a whole, and object keys, numbers, booleans and null pass
// through unchanged, so the structure stays as it was.
JSONValue clip(const JSONValue &value, qsizetype limit)
{
    if (auto text = value.string())
        return capped(*text, limit);
    if (const JSONValue::Array *array = value.array()) {
        JSONValue::Array clipped;
        clipped.reserve(array->size());
        for (const JSONValue &element : *array)
            clipped.append(clip(element, limit));
        return clipped;
    }
    if (const JSONValue::Object *object = value.object()) {
        JSONValue::Object clipped;
        for (auto it = object->begin(); it != object->end(); ++it)
            clipped.insert(it.key(), clip(it.value(), limit));
        return clipped;
    }
    return value;
}

// Whether any text of `value` is longer than `limit` characters.
bool holdsLongerText(const JSONValue &value, qsizetype limit)
{
    // Walks a value the way clip() does, without copying it. The two have to visit the same texts:
    // trimmed() leaves an entry alone when nothing is found here, so a text missed by this walk
    // would not be cut.
    if (auto text = value.string())
        return GraphemeText::isLongerThan(*text, limit);
    if (const JSONValue::Array *array = value.array())
        return std::any_of(array->begin(), array->end(),
                           [limit](const JSONValue &element) { return holdsLongerText(element, limit); });
    if (const JSONValue::Object *object = value.object()) {
        for (auto it = object->begin(); it != object->end(); ++it) {
            if (holdsLongerText(it.value(), limit))
                return true;
        }
    }
    return false;
}

// Hands each capped text of an entry to `text(field, cap)` and a tool's
// input to `input(value)`: one table of caps, for the check and the cut.
template <typename EntryT, typename TextField, typename InputField>
void forCappedFields(EntryT &entry, TextField text, InputField input)
{
    using C = StoredConversation;
    // Works on a const entry for exceedsCaps() and on a mutable one for trimmed(), with the
    // callbacks deciding what happens to a field. The last branch takes the entry types that have
    // a `text`, so a new type without one fails to compile until it gets its own branch. A user's
    // attachments and a tool's id and name have no cap.
    std::visit(
        [&](auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, C::Entry::Tool>) {
                input(e.call.input);
                if (e.call.result)
                    text(*e.call.result, C::maxToolResult);
            } else if constexpr (std::is_same_v<T, C::Entry::ApprovalRequest>) {
                text(e.approval.code, C::maxCode);
                if (e.approval.purpose)
                    text(*e.approval.purpose, C::maxText);
            } else {
                text(e.text, C::maxText);
            }
        },
        entry.value);
}

bool exceedsCaps(const StoredConversation::Entry &entry)
{
    // Stays true once set, and the short circuit then spares measuring the remaining fields.
    bool over = false;
    forCappedFields(
        entry, [&over](const QString &text, qsizetype cap) { over = over || GraphemeText::isLongerThan(text, cap); },
        [&over](const JSONValue &input) { over = over || holdsLongerText(input, StoredConversation::maxToolInput); });
    return over;
}

// The file's JSON written straight into bytes, keys in the sorted order
// JSONValue::serialized() gives. Building a tree of every entry first cost
// as much as writing the file to disk.
class JSONWriter {
public:
    // Holds a reference to the caller's bytes, which must outlive the writer. It does not check
    // nesting or key order: the caller pairs open() with close() and passes keys already sorted.
    explicit JSONWriter(QByteArray &out) : m_out(out) {}
    bool ok() const { return m_ok; }

    void open() { m_out += '{'; m_first = true; }
    void close() { m_out += '}'; m_first = false; }
    void openArray() { m_out += '['; m_first = true; }
    void closeArray() { m_out += ']'; m_first = false; }
    // Keys are plain ASCII names: nothing in them needs escaping.
    void key(const char *name)
    {
        // `m_first` tells whether a comma is due. In {"a":1,"b":2}, open() sets it, so "a" gets no
        // comma; value() clears it, so "b" gets one. close() and closeArray() clear it as well,
        // because the finished object or array is then an earlier sibling of whatever follows.
        separate();
        m_out += '"';
        m_out += name;
        m_out += "\":";
        m_first = true;
    }
    // Starts an element of an array.
    void element() { separate(); m_first = true; }
    void value(const JSONValue &v)
    {
        // A failure sticks while writing goes on, so the bytes may be used only after ok() has
        // been checked at the end.
        if (!v.appendTo(m_out))
            m_ok = false;
        m_first = false;
    }
    void member(const char *name, const JSONValue &v)
    {
        key(name);
        value(v);
    }
    // A value that is one of the format's own words, which need no escape.
    void word(const char *name, const char *text)
    {
        key(name);
        m_out += '"';
        m_out += text;
        m_out += '"';
        m_first = false;
    }

private:
    void separate()
    {
        if (!m_first)
            m_out += ',';
    }

    QByteArray &m_out;
    bool m_first = true;
    bool m_ok = true;
};

void writeEntry(JSONWriter &w, const StoredConversation::Entry &entry)
{
    using E = StoredConversation::Entry;
    // The members are written by hand in alphabetical order, such as "attachments", "text",
    // "type". A new key has to go in its sorted place, or the output no longer has the order that
    // JSONWriter promises.
    w.open();
    if (auto *user = entry.get<E::User>()) {
        // An empty list is left out altogether; entryFrom() reads a missing "attachments" as none.
        if (!user->attachments.isEmpty()) {
            w.key("attachments");
            w.openArray();
            for (const StoredConversation::Attachment &a : user->attachments) {
                w.element();
                w.open();
                w.member("kind", a.kind);
                w.member("label", a.label);
                w.close();
            }
            w.closeArray();
        }
        w.member("text", user->text);
        w.word("type", "user");
    } else if (auto *assistant = entry.get<E::Assistant>()) {
        w.member("text", assistant->text);
        w.word("type", "assistant");
    } else if (auto *tool = entry.get<E::Tool>()) {
        const StoredConversation::ToolCall &call = tool->call;
        w.key("tool");
        w.open();
        w.member("id", call.id);
        w.member("input", call.input);
        w.member("name", call.name);
        if (call.plotPage)
            w.member("plotPage", *call.plotPage);
        if (call.result)
            w.member("result", *call.result);
        w.word("status", statusName(call.status));
        w.close();
        w.word("type", "tool");
    } else if (auto *request = entry.get<E::ApprovalRequest>()) {
        const StoredConversation::Approval &a = request->approval;
        w.key("approval");
        w.open();
        w.member("code", a.code);
        w.word("decision", decisionName(a.decision));
        w.word("kind", kindName(a.kind));
        if (a.purpose)
            w.member("purpose", *a.purpose);
        w.close();
        w.word("type", "approval");
    } else if (auto *notice = entry.get<E::Notice>()) {
        w.member("text", notice->text);
        w.word("type", "notice");
    } else if (auto *failure = entry.get<E::Failure>()) {
        w.member("text", failure->text);
        w.word("type", "failure");
    }
    w.close();
}

// Typed reading of one object: a required key that is missing or of another
// type, or an optional key of another type, marks the read failed. An
// optional key holding null reads as absent.
class Reader {
public:
    // Borrows the value, which must outlive the reader. A value that is not an object fails at
    // once, and the getters then return defaults instead of crashing, so callers can read their
    // fields in a row and test ok() once.
    explicit Reader(const JSONValue &object) : m_object(object.object() ? &object : nullptr), m_ok(m_object) {}

    bool ok() const { return m_ok; }

    QString string(QStringView key) { return require(optionalString(key)); }
    std::optional<QString> optionalString(QStringView key)
    {
        const JSONValue *value = member(key);
        if (!value)
            return std::nullopt;
        return check(value->string());
    }
    double number(QStringView key) { return require(optionalNumber(key)); }
    std::optional<double> optionalNumber(QStringView key)
    {
        const JSONValue *value = member(key);
        if (!value)
            return std::nullopt;
        return check(value->number());
    }
    std::optional<qint64> optionalInteger(QStringView key)
    {
        // The range is tested before the cast, since converting a double beyond qint64 is
        // undefined; 9.2e18 lies just below 2^63, about 9.223e18. For 2.5, trunc gives 2 and the
        // read fails. NaN fails too, as it is not equal to itself.
        const std::optional<double> value = optionalNumber(key);
        if (!value)
            return std::nullopt;
        // Only a whole number in range is an integer.
        if (std::trunc(*value) != *value || std::fabs(*value) >= 9.2e18) {
            m_ok = false;
            return std::nullopt;
        }
        return qint64(*value);
    }
    qint64 integer(QStringView key) { return require(optionalInteger(key)); }
    const JSONValue *optionalObject(QStringView key)
    {
        const JSONValue *value = member(key);
        if (value && !value->object())
            m_ok = false;
        return value && value->object() ? value : nullptr;
    }
    const JSONValue *object(QStringView key)
    {
        // Here a missing or null key fails as well, whereas optionalObject() fails just for a
        // value of another type.
        const JSONValue *value = optionalObject(key);
        if (!value)
            m_ok = false;
        return value;
    }
    const JSONValue::Array *optionalArray(QStringView key)
    {
        const JSONValue *value = member(key);
        if (value && !value->array())
            m_ok = false;
        return value ? value->array() : nullptr;
    }
    const JSONValue::Array *array(QStringView key)
    {
        const JSONValue::Array *value = optionalArray(key);
        if (!value)
            m_ok = false;
        return value;
    }
    // Any JSON value, null included; only a missing key fails.
    JSONValue anyValue(QStringView key)
    {
        // Looks the key up directly because member() turns null into absent, and a tool call whose
        // input is null would then be refused.
        const JSONValue *value = m_object ? m_object->find(key) : nullptr;
        if (!value)
            m_ok = false;
        return value ? *value : JSONValue();
    }
    void fail() { m_ok = false; }

private:
    const JSONValue *member(QStringView key) const
    {
        if (!m_object)
            return nullptr;
        const JSONValue *value = m_object->find(key);
        // The one place where null becomes absent; the typed getters go through here.
        return value && !value->isNull() ? value : nullptr;
    }
    template <typename T>
    std::optional<T> check(std::optional<T> value)
    {
        if (!value)
            m_ok = false;
        return value;
    }
    template <typename T>
    T require(std::optional<T> value)
    {
        if (!value) {
            m_ok = false;
            // The default, an empty string or 0, keeps the caller going. It cannot be told from a
            // real value, so it must not be used before ok() is checked.
            return T();
        }
        return *value;
    }

    // Has to stay declared before `m_ok`, whose initialiser reads it: members are initialised in
    // the order of declaration.
    const JSONValue *m_object;
    bool m_ok;
};

std::optional<QUuid> uuidFrom(const QString &text)
{
    // QUuid::fromString() accepts more forms, such as one in braces, so the pattern narrows them
    // first. \A and \z tie it to the whole text; unlike $, \z also refuses a line break after the
    // last digit.
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

std::optional<StoredConversation::Attachment> attachmentFrom(const JSONValue &value)
{
    Reader r(value);
    StoredConversation::Attachment a{r.string(u"kind"), r.string(u"label")};
    return r.ok() ? std::optional(a) : std::nullopt;
}

std::optional<StoredConversation::ToolCall> toolCallFrom(const JSONValue &value)
{
    Reader r(value);
    StoredConversation::ToolCall call;
    call.id = r.string(u"id");
    call.name = r.string(u"name");
    call.input = r.anyValue(u"input");
    // An unknown word fails the call instead of falling back to a default status, and the final
    // test of ok() covers this together with the keys.
    const QString status = r.string(u"status");
    if (status == u"running")
        call.status = StoredConversation::ToolCall::Status::Running;
    else if (status == u"done")
        call.status = StoredConversation::ToolCall::Status::Done;
    else if (status == u"failed")
        call.status = StoredConversation::ToolCall::Status::Failed;
    else
        r.fail();
    call.result = r.optionalString(u"result");
    call.plotPage = r.optionalInteger(u"plotPage");
    return r.ok() ? std::optional(call) : std::nullopt;
}

std::optional<StoredConversation::Approval> approvalFrom(const JSONValue &value)
{
    using A = StoredConversation::Approval;
    // Follows the same scheme as toolCallFrom(): a missing purpose is accepted, while an unknown
    // kind or decision refuses the approval.
    Reader r(value);
    A approval;
    const QString kind = r.string(u"kind");
    if (kind == u"runCode")
        approval.kind = A::Kind::RunCode;
    else if (kind == u"install")
        approval.kind = A::Kind::Install;
    else
        r.fail();
    approval.code = r.string(u"code");
    approval.purpose = r.optionalString(u"purpose");
    const QString decision = r.string(u"decision");
    if (decision == u"pending")
        approval.decision = A::Decision::Pending;
    else if (decision == u"approved")
        approval.decision = A::Decision::Approved;
    else if (decision == u"skipped")
        approval.decision = A::Decision::Skipped;
    else
        r.fail();
    return r.ok() ? std::optional(approval) : std::nullopt;
}

std::optional<StoredConversation::Entry> entryFrom(const JSONValue &value)
{
    using E = StoredConversation::Entry;
    Reader r(value);
    const QString type = r.string(u"type");
    // Without a readable type no branch can be chosen. An empty result from this function costs
    // the conversation one entry, not the whole file.
    if (!r.ok())
        return std::nullopt;
    E entry;
    if (type == u"user") {
        E::User user{r.string(u"text"), {}};
        if (const JSONValue::Array *attachments = r.optionalArray(u"attachments")) {
            // One unreadable attachment refuses the whole entry, so a message is not loaded with
            // part of its attachments.
            for (const JSONValue &element : *attachments) {
                std::optional<StoredConversation::Attachment> a = attachmentFrom(element);
                if (!a)
                    return std::nullopt;
                user.attachments.append(*a);
            }
        }
        entry.value = std::move(user);
    } else if (type == u"assistant") {
        entry.value = E::Assistant{r.string(u"text")};
    } else if (type == u"tool") {
        const JSONValue *tool = r.object(u"tool");
        std::optional<StoredConversation::ToolCall> call = tool ? toolCallFrom(*tool) : std::nullopt;
        if (!call)
            return std::nullopt;
        entry.value = E::Tool{*call};
    } else if (type == u"approval") {
        const JSONValue *approval = r.object(u"approval");
        std::optional<StoredConversation::Approval> a = approval ? approvalFrom(*approval) : std::nullopt;
        if (!a)
            return std::nullopt;
        entry.value = E::ApprovalRequest{*a};
    } else if (type == u"notice") {
        entry.value = E::Notice{r.string(u"text")};
    } else if (type == u"failure") {
        entry.value = E::Failure{r.string(u"text")};
    } else {
        return std::nullopt; // an unknown entry type
    }
    // Catches failures of keys read through `r` itself, such as a missing text or an "attachments"
    // value that is not an array; the nested readers were checked above.
    return r.ok() ? std::optional(entry) : std::nullopt;
}

bool isNewline(QChar c)
{
    // Line feed, vertical tab, form feed, carriage return, next line, line separator and paragraph
    // separator.
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

QString StoredConversation::earlierEntriesNotice()
{
    return QStringLiteral("Earlier messages of this conversation were not kept.");
}

QString StoredConversation::truncationMarker()
{
    return QStringLiteral("\n… (shortened)");
}

StoredConversation StoredConversation::settled() const
{
    // Changes a copy and leaves this record as it is. decode() returns its result through here, so
    // a loaded conversation holds no running tool call and no pending approval.
    StoredConversation copy = *this;
    for (Entry &entry : copy.entries) {
        if (auto *tool = std::get_if<Entry::Tool>(&entry.value)) {
            if (tool->call.status == ToolCall::Status::Running)
                tool->call.status = ToolCall::Status::Failed;
        } else if (auto *request = std::get_if<Entry::ApprovalRequest>(&entry.value)) {
            if (request->approval.decision == Approval::Decision::Pending)
                request->approval.decision = Approval::Decision::Skipped;
        }
    }
    return copy;
}

StoredConversation StoredConversation::trimmed() const
{
    StoredConversation copy = *this;
    const qsizetype n = entries.size();
    // Keeps the newest entries, which are at the end.
    if (n > maxEntries)
        copy.entries = entries.mid(n - maxEntries);
    for (qsizetype i = 0; i < copy.entries.size(); ++i) {
        // Most entries are within their caps: those stay shared with the
        // conversation instead of being copied and rebuilt.
        if (!exceedsCaps(std::as_const(copy.entries)[i]))
            continue;
        // Fetching the entry through the mutable list detaches it from the shared data, which is
        // why the check above reads through std::as_const.
        forCappedFields(
            copy.entries[i], [](QString &text, qsizetype cap) { text = capped(text, cap); },
            [](JSONValue &input) { input = clip(input, maxToolInput); });
    }
    // The notice comes on top of the limit, giving maxEntries + 1 entries. Trimming that record
    // again drops the first entry, which is the old notice, and puts a new one in its place, so
    // notices do not pile up and no further message is lost.
    if (n > maxEntries)
        copy.entries.prepend(Entry{Entry::Notice{earlierEntriesNotice()}});
    return copy;
}

std::optional<QByteArray> StoredConversation::encoded() const
{
    QByteArray bytes;
    // A guess at the size, used just to reserve memory. One message of 1000 characters gives 512 +
    // 1000 + 96 = 1608, and with an eighth more 1809 bytes are reserved. Tool inputs are not
    // counted, and escapes or non-ASCII text take more bytes than characters; the array then grows
    // as usual.
    qsizetype estimate = 512;
    for (const Entry &entry : entries) {
        std::visit(
            [&estimate](const auto &e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, Entry::Tool>)
                    estimate += e.call.result ? e.call.result->size() : 0;
                else if constexpr (std::is_same_v<T, Entry::ApprovalRequest>)
                    estimate += e.approval.code.size();
                else
                    estimate += e.text.size();
            },
            entry.value);
        estimate += 96;
    }
    bytes.reserve(estimate + estimate / 8);
    JSONWriter w(bytes);
    w.open();
    // From here to "version" the keys are in alphabetical order, like those of the entries.
    // `model` and `sessionID` are left out when unset, and decode() reads them back as absent.
    w.key("cost");
    w.open();
    w.member("earlier", cost.earlier);
    w.member("session", cost.session);
    w.close();
    w.member("created", dateValue(created));
    w.key("entries");
    w.openArray();
    for (const Entry &entry : entries) {
        w.element();
        writeEntry(w, entry);
    }
    w.closeArray();
    w.member("id", uuidText(id));
    if (model)
        w.member("model", *model);
    w.member("profile", profile);
    if (sessionID)
        w.member("sessionID", *sessionID);
    w.member("title", title);
    w.member("turns", turns);
    w.member("updated", dateValue(updated));
    w.member("version", version);
    w.close();
    // A number that is not finite has no JSON form.
    if (!w.ok())
        return std::nullopt;
    return bytes;
}

std::optional<StoredConversation> StoredConversation::decode(const QByteArray &bytes)
{
    // Reader and the pointers it hands out refer into this value, so it has to live until the
    // entries have been read.
    const Result<JSONValue> parsed = JSONValue::parse(bytes);
    if (!parsed || !parsed->object())
        return std::nullopt;
    Reader r(*parsed);
    // The version first: a file of another version is not read further.
    const qint64 version = r.integer(u"version");
    if (!r.ok() || version != currentVersion)
        return std::nullopt;

    StoredConversation c;
    c.version = int(version);
    const std::optional<QUuid> id = uuidFrom(r.string(u"id"));
    c.profile = r.string(u"profile");
    c.title = r.string(u"title");
    const std::optional<QDateTime> created = dateFrom(r.number(u"created"));
    const std::optional<QDateTime> updated = dateFrom(r.number(u"updated"));
    c.sessionID = r.optionalString(u"sessionID");
    c.model = r.optionalString(u"model");
    // A file without a cost keeps the zeros of ConversationCost. A cost that is present but lacks
    // one of its two numbers refuses the file.
    if (const JSONValue *cost = r.optionalObject(u"cost")) {
        Reader costReader(*cost);
        c.cost.earlier = costReader.number(u"earlier");
        c.cost.session = costReader.number(u"session");
        if (!costReader.ok())
            return std::nullopt;
    }
    // Missing turns count as 0, but turns of another type mark the read as failed and are caught
    // by the check below.
    c.turns = r.optionalInteger(u"turns").value_or(0);
    const JSONValue::Array *entries = r.array(u"entries");
    // The flag is needed besides the optionals: a missing date is read as the number 0, which may
    // convert to a date without complaint.
    if (!r.ok() || !id || !created || !updated || !entries)
        return std::nullopt;
    c.id = *id;
    c.created = *created;
    c.updated = *updated;
    // Above, a fault refuses the file; here an entry that cannot be read is skipped and the others
    // keep their order.
    for (const JSONValue &element : *entries) {
        if (std::optional<Entry> entry = entryFrom(element))
            c.entries.append(std::move(*entry));
    }
    return c.settled();
}

QString StoredConversation::titleFrom(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    // Runs one step past the end, so that the last line is closed like the others. Empty lines add
    // no piece: "a\r\nb" has an empty stretch between its two terminators and gives "a b". A text
    // of nothing but line breaks gives an empty title.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isNewline(text.at(i))) {
            if (i > start)
                pieces << text.mid(start, i - start);
            start = i + 1;
        }
    }
    const QString joined = GraphemeText::trimmedBlanks(pieces.join(u' '));
    if (!GraphemeText::isLongerThan(joined, 60))
        return joined;
    QString head = GraphemeText::prefix(joined, 60);
    // The cut at 60 may fall inside a word, so the text from the last space on is dropped. A head
    // without a space, such as one long word, keeps its 60 characters.
    const qsizetype space = head.lastIndexOf(u' ');
    if (space >= 0)
        head.truncate(space);
    qsizetype begin = 0;
    qsizetype end = head.size();
    // Keeps punctuation from standing next to the ellipsis: a head of "Plot the residuals, fi" is
    // first cut to "Plot the residuals," and then ends as "Plot the residuals…". If nothing but
    // such characters is left, the title is the ellipsis alone.
    auto drop = [](QChar c) { return GraphemeText::isBlank(c) || c == u',' || c == u';' || c == u':'; };
    while (begin < end && drop(head.at(begin)))
        ++begin;
    while (end > begin && drop(head.at(end - 1)))
        --end;
    return head.mid(begin, end - begin) + QStringLiteral("…");
}

void PrintTo(const StoredConversation::Entry &entry, std::ostream *os)
{
    // Goes through writeEntry(), so the printed form is the JSON that encoded() stores for the
    // entry.
    QByteArray bytes;
    JSONWriter w(bytes);
    writeEntry(w, entry);
    *os << bytes.toStdString();
}

} // namespace vesk
