#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace vesk::test {

// The messages logged while one is alive, kept instead of printed; the
// handler before it is put back when it ends. One at a time.
class LogCapture {
public:
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::keep)) { current() = this; }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }

    const QList<Message> &messages() const { return m_messages; }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (LogCapture *capture = current())
            capture->m_messages.append({type, QString::fromUtf8(context.category ? context.category : ""), text});
    }

    QtMessageHandler m_previous;
    QList<Message> m_messages;
};

} // namespace vesk::test
