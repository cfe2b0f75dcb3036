#include "Agents/StoredConversation.h"

#include "ReferenceDate.h"

#include "Agents/GraphemeText.h"

#include <QRegularExpression>

#include <cmath>
#include <ostream>

namespace vesk {

namespace {

JSONValue dateValue(const QDateTime &date)
{
    return ReferenceDate::seconds(date);
}

std::optional<QDateTime> dateFrom(double seconds)
{
    return ReferenceDate::date(seconds);
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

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

QString capped(const QString &text, qsizetype cap)
{
    if (!GraphemeText::isLongerThan(text, cap))
        return text;
    return GraphemeText::prefix(text, cap) + StoredConversation::truncationMarker();
}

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

JSONValue entryJson(const StoredConversation::Entry &entry)
{
    using E = StoredConversation::Entry;
    JSONValue::Object object;
    if (auto *user = entry.get<E::User>()) {
        object.insert("type", "user");
        object.insert("text", user->text);
        if (!user->attachments.isEmpty()) {
            JSONValue::Array attachments;
            for (const StoredConversation::Attachment &a : user->attachments)
                attachments.append(JSONValue::object({{"kind", a.kind}, {"label", a.label}}));
            object.insert("attachments", attachments);
        }
    } else if (auto *assistant = entry.get<E::Assistant>()) {
        object.insert("type", "assistant");
        object.insert("text", assistant->text);
    } else if (auto *tool = entry.get<E::Tool>()) {
        const StoredConversation::ToolCall &call = tool->call;
        JSONValue::Object t{{"id", call.id}, {"input", call.input}, {"name", call.name},
                            {"status", statusName(call.status)}};
        if (call.plotPage)
            t.insert("plotPage", *call.plotPage);
        if (call.result)
            t.insert("result", *call.result);
        object.insert("type", "tool");
        object.insert("tool", t);
    } else if (auto *request = entry.get<E::ApprovalRequest>()) {
        const StoredConversation::Approval &a = request->approval;
        JSONValue::Object o{{"code", a.code}, {"decision", decisionName(a.decision)}, {"kind", kindName(a.kind)}};
        if (a.purpose)
            o.insert("purpose", *a.purpose);
        object.insert("type", "approval");
        object.insert("approval", o);
    } else if (auto *notice = entry.get<E::Notice>()) {
        object.insert("type", "notice");
        object.insert("text", notice->text);
    } else if (auto *failure = entry.get<E::Failure>()) {
        object.insert("type", "failure");
        object.insert("text", failure->text);
    }
    return object;
}

// Typed reading of one object: a required key that is missing or of another
// type, or an optional key of another type, marks the read failed. An
// optional key holding null reads as absent.
class Reader {
public:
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
            return T();
        }
        return *value;
    }

    const JSONValue *m_object;
    bool m_ok;
};

std::optional<QUuid> uuidFrom(const QString &text)
{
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
    if (!r.ok())
        return std::nullopt;
    E entry;
    if (type == u"user") {
        E::User user{r.string(u"text"), {}};
        if (const JSONValue::Array *attachments = r.optionalArray(u"attachments")) {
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
    return r.ok() ? std::optional(entry) : std::nullopt;
}

bool isNewline(QChar c)
{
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
    if (n > maxEntries)
        copy.entries = entries.mid(n - maxEntries);
    for (Entry &entry : copy.entries) {
        std::visit(
            [](auto &e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, Entry::Tool>) {
                    e.call.input = clip(e.call.input, maxToolInput);
                    if (e.call.result)
                        e.call.result = capped(*e.call.result, maxToolResult);
                } else if constexpr (std::is_same_v<T, Entry::ApprovalRequest>) {
                    e.approval.code = capped(e.approval.code, maxCode);
                    if (e.approval.purpose)
                        e.approval.purpose = capped(*e.approval.purpose, maxText);
                } else {
                    e.text = capped(e.text, maxText);
                }
            },
            entry.value);
    }
    if (n > maxEntries)
        copy.entries.prepend(Entry{Entry::Notice{earlierEntriesNotice()}});
    return copy;
}

std::optional<QByteArray> StoredConversation::encoded() const
{
    JSONValue::Array entryList;
    entryList.reserve(entries.size());
    for (const Entry &entry : entries)
        entryList.append(entryJson(entry));
    JSONValue::Object object{
        {"cost", JSONValue::object({{"earlier", cost.earlier}, {"session", cost.session}})},
        {"created", dateValue(created)},
        {"entries", entryList},
        {"id", uuidText(id)},
        {"profile", profile},
        {"title", title},
        {"turns", turns},
        {"updated", dateValue(updated)},
        {"version", version},
    };
    if (model)
        object.insert("model", *model);
    if (sessionID)
        object.insert("sessionID", *sessionID);
    QByteArray bytes = JSONValue(object).serialized();
    // serialized() gives "null" when a number is not finite.
    if (bytes == "null")
        return std::nullopt;
    return bytes;
}

std::optional<StoredConversation> StoredConversation::decode(const QByteArray &bytes)
{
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
    if (const JSONValue *cost = r.optionalObject(u"cost")) {
        Reader costReader(*cost);
        c.cost.earlier = costReader.number(u"earlier");
        c.cost.session = costReader.number(u"session");
        if (!costReader.ok())
            return std::nullopt;
    }
    c.turns = r.optionalInteger(u"turns").value_or(0);
    const JSONValue::Array *entries = r.array(u"entries");
    if (!r.ok() || !id || !created || !updated || !entries)
        return std::nullopt;
    c.id = *id;
    c.created = *created;
    c.updated = *updated;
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
    const qsizetype space = head.lastIndexOf(u' ');
    if (space >= 0)
        head.truncate(space);
    qsizetype begin = 0;
    qsizetype end = head.size();
    auto drop = [](QChar c) { return GraphemeText::isBlank(c) || c == u',' || c == u';' || c == u':'; };
    while (begin < end && drop(head.at(begin)))
        ++begin;
    while (end > begin && drop(head.at(end - 1)))
        --end;
    return head.mid(begin, end - begin) + QStringLiteral("…");
}

void PrintTo(const StoredConversation::Entry &entry, std::ostream *os)
{
    *os << entryJson(entry).serialized().toStdString();
}

} // namespace vesk
