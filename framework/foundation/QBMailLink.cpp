/*
 * Holds a mail message's identifier and subject, turns the identifier into a "message:" address
 * for the desktop to open, and reads such an address back from a clipboard or drop. Both
 * directions share one rule: text taken from an address keeps its percent escapes, and building an
 * address leaves existing escapes alone, so nothing is escaped twice. The subject serves for
 * display and takes no part in equality or in the address.
 */
#include "foundation/QBMailLink.h"

#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"

#include <QDesktopServices>
#include <QIcon>
#include <QMimeData>
#include <QRegularExpression>

#include <cctype>

QB_DEFINE_RUNTIME_CLASS(QBMailLink, QBLink, [](QBClassBuilder<QBMailLink>& c) {
    c.property(QStringLiteral("mailID"), &QBMailLink::mailID, &QBMailLink::setMailID);
    c.property(QStringLiteral("subject"), &QBMailLink::subject, &QBMailLink::setSubject);
    // The name is computed from the subject, so a change of subject has to count as a change of
    // name too.
    c.dependent(QStringLiteral("name"), {QStringLiteral("subject")});
    c.creatable();
})

QBMailLink::QBMailLink(const QString& mailID, const QString& subject)
    : mailID_(mailID)
    , subject_(subject)
{
}

QBMailLink::~QBMailLink() = default;

void QBMailLink::setMailID(const QString& mailID)
{
    setAndNotify(mailID_, mailID, u"mailID");
}

void QBMailLink::setSubject(const QString& subject)
{
    setAndNotify(subject_, subject, u"subject");
}

QString QBMailLink::name() const
{
    if (!subject_.isEmpty())
        return subject_;
    // A text equal to its key is taken as a missing translation; the fixed English words then
    // replace the bare key.
    const QString key = QStringLiteral("NoSubject");
    const QString text = QBFrameworkLocalizedString(key);
    return text == key ? QStringLiteral("No Subject") : text;
}

QImage QBMailLink::icon() const
{
    // The second name is the fallback for the first; a theme with neither gives a null image.
    QIcon themed = QIcon::fromTheme(QStringLiteral("mail-message"), QIcon::fromTheme(QStringLiteral("internet-mail")));
    return themed.isNull() ? QImage() : themed.pixmap(32, 32).toImage();
}

QUrl QBMailLink::messageURL() const
{
    // Every byte outside the unreserved set is escaped (escapes already in the identifier
    // are kept), so that an identifier from a document cannot add a path, query or another
    // scheme to the address. The address has no "//": an escaped authority is not a valid
    // host name.
    const QByteArray raw = mailID_.toUtf8();
    QByteArray escaped;
    // At worst each byte becomes three characters, as "<" becomes "%3C", so the loop never has to
    // grow the buffer.
    escaped.reserve(raw.size() * 3);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~';
        // Only the "%" needs this test, since the two hex digits after it are unreserved and pass
        // by themselves. "a%40b" stays as it is, "a@b" becomes "a%40b", and "50%" becomes "50%25"
        // because no two digits follow.
        const bool keptEscape = c == '%' && i + 2 < raw.size() && std::isxdigit(uchar(raw.at(i + 1)))
            && std::isxdigit(uchar(raw.at(i + 2)));
        if (unreserved || keptEscape)
            escaped.append(c);
        else
            escaped.append('%').append(QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper());
    }
    return QUrl(QStringLiteral("message:%3C") + QString::fromLatin1(escaped) + QStringLiteral("%3E"),
                QUrl::StrictMode);
}

void QBMailLink::show()
{
    if (mailID_.isEmpty())
        return;
    const QUrl url = messageURL();
    if (url.isValid() && url.scheme() == QStringLiteral("message"))
        QDesktopServices::openUrl(url);
}

bool QBMailLink::isEqualToLink(const QBLink* other) const
{
    // The cast gives null for a null argument and for a link of another type, so both compare
    // unequal.
    const auto* link = dynamic_cast<const QBMailLink*>(other);
    return link && link->mailID_ == mailID_;
}

void QBMailLink::encodeWithCoder(QBKeyedArchiver& coder) const
{
    coder.encodeObject(QVariant(mailID_), QStringLiteral("mailID"));
    coder.encodeObject(QVariant(subject_), QStringLiteral("subject"));
}

void QBMailLink::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBLink::initWithCoder(coder);
    // The fields are filled directly, not through the setters, so decoding sends no change notices
    // from here.
    mailID_ = coder.decodeString(QStringLiteral("mailID"));
    subject_ = coder.decodeString(QStringLiteral("subject"));
}

QString QBMailLink::pasteboardType()
{
    return QStringLiteral("text/uri-list");
}

std::optional<std::vector<std::unique_ptr<QBMailLink>>> QBMailLink::linksFromPasteboard(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    QString address;
    QString subject;
    const QByteArray mozURL = data->data(QStringLiteral("text/x-moz-url"));
    if (!mozURL.isEmpty()) {
        // UTF-16 text: the address, a line break, the title.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(mozURL.constData()),
                                                mozURL.size() / 2);
        // Without a line break the whole text is the address and the subject stays empty; lines
        // after the title are dropped.
        const qsizetype newline = text.indexOf(u'\n');
        address = newline < 0 ? text : text.left(newline);
        subject = newline < 0 ? QString() : text.mid(newline + 1).section(u'\n', 0, 0);
    } else if (data->hasUrls() && !data->urls().isEmpty()) {
        // The full encoding keeps the brackets as "%3C" and "%3E", the form the pattern below
        // looks for. Only the first address counts.
        address = data->urls().constFirst().toString(QUrl::FullyEncoded);
    }
    // The whole address must match. "message:%3Ca%40b%3E" captures "a%40b", still escaped.
    static const QRegularExpression pattern(QStringLiteral("\\Amessage:%3C(.*)%3E\\z"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    // Trimming also removes the carriage return that a CR LF line break leaves behind the address.
    const QRegularExpressionMatch match = pattern.match(address.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    std::vector<std::unique_ptr<QBMailLink>> links;
    links.push_back(std::make_unique<QBMailLink>(match.captured(1), subject.trimmed()));
    return links;
}
