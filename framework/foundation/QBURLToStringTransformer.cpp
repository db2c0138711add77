#include "foundation/QBURLToStringTransformer.h"

QString QBURLToStringTransformer::transformedValue(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

QUrl QBURLToStringTransformer::reverseTransformedValue(const QString& text)
{
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}
