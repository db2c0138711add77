/*
 * Keeps an amount in two halves, a number without its sign in the base text field and a debit or
 * credit flag in sign_, and joins them again whenever the value is read. Values set from code and
 * typed text both end in setObjectValue, which splits off the sign, stores the rest and rebuilds
 * the button image. The sign button flips the flag without touching the stored amount. The start
 * of an edit can reset the sign and its end can hide it. A change of currency goes to the
 * formatter, after which the same value is stored once more.
 */
#include "controls/QBCurrencyField.h"

#include "controls/QBColorExtensions.h"
#include "controls/QBImageExtensions.h"
#include "controls/QBViewExtensions.h"
#include "foundation/QBCurrencyFormatter.h"
#include "platform/QBRuntimeObject.h"

#include <QEvent>
#include <QLineEdit>
#include <QToolButton>

#include <cmath>

namespace {

// Accepts only a variant that holds exactly a QBDecimal. A string gives nothing, so text that did
// not parse is not mistaken for an amount.
std::optional<QBDecimal> decimalOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>();
    return std::nullopt;
}

// Whether a number in the text has more significant digits than a decimal keeps: read, it
// would silently become another amount.
bool exceedsDecimalPrecision(const QString& text)
{
    // Separators count as part of a number, so "1 234,50" is measured as one run of six digits
    // instead of three short runs.
    const auto isPartOfNumber = [](QChar c) {
        return c.isDigit() || c == u'.' || c == u',' || c == u'\'' || c == u' ' || c == u'\u00A0' || c == u'\u202F';
    };
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text[i].isDigit()) {
            ++i;
            continue;
        }
        qsizetype first = -1, last = -1, digits = 0;
        for (; i < text.size() && isPartOfNumber(text[i]); ++i) {
            if (!text[i].isDigit())
                continue;
            // Only the span from the first to the last nonzero digit counts, since zeros at either
            // end need no precision: "0.00120" gives first 3 and last 4, so two significant
            // digits.
            if (text[i] != u'0') {
                if (first < 0)
                    first = digits;
                last = digits;
            }
            ++digits;
        }
        if (first >= 0 && last - first + 1 > QBDecimal::MaxDigits)
            return true;
    }
    return false;
}

} // namespace

// Sign

QBDecimal QBCurrencyFieldSign::takeAmount(const QBDecimal& amount)
{
    // The flag is set before the return line uses it: -12.50 makes a debit and stores 12.50, while
    // zero takes the default sign whatever the sign was before.
    debit_ = amount.isZero() ? debitByDefault_ : amount.isNegative();
    return debit_ ? amount.oppositeDecimalNumber() : amount;
}

QBDecimal QBCurrencyFieldSign::typedAmount(const QBDecimal& parsed, const QString& text) const
{
    // In debit, "20" becomes -20 while "+20" stays 20, which takeAmount then turns into a credit.
    // A negative amount passes unchanged, so "-20" typed in credit makes a debit.
    if (parsed.sign() > 0 && debit_ && !text.trimmed().startsWith(QLatin1Char('+')))
        return parsed.oppositeDecimalNumber();
    return parsed;
}

QBDecimal QBCurrencyFieldSign::signedAmount(const QBDecimal& stored) const
{
    return debit_ ? stored.oppositeDecimalNumber() : stored;
}

void QBCurrencyFieldSign::editingDidBegin(bool amountIsZero, bool editable)
{
    // A sign already shown beside a nonzero amount survives the edit. Otherwise it becomes
    // visible, and only an editable field goes back to the default.
    if (shown_ && !amountIsZero)
        return;
    shown_ = true;
    if (editable)
        debit_ = debitByDefault_;
}

void QBCurrencyFieldSign::editingDidEnd(bool hasValue)
{
    if (!hasValue)
        shown_ = false;
}

// Field

QBCurrencyField::QBCurrencyField(QWidget* parent)
    : QBTextField(parent)
    , debitColor_(QB::libraryColorNamed(QStringLiteral("Debit"), this))
    , creditColor_(QB::libraryColorNamed(QStringLiteral("Credit"), this))
{
    setFormatter(std::make_unique<QBCurrencyFormatter>());
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setShowsAccessoryView(true);
    updateImage();
}

QBCurrencyField::~QBCurrencyField() = default;

QBCurrencyFormatter* QBCurrencyField::currencyFormatter() const
{
    // The cast is unchecked, so the formatter installed by the constructor may only be replaced by
    // another QBCurrencyFormatter.
    return static_cast<QBCurrencyFormatter*>(formatter());
}

QVariant QBCurrencyField::objectValue() const
{
    const QVariant stored = QBTextField::objectValue();
    if (const auto amount = decimalOf(stored))
        return QVariant::fromValue(sign_.signedAmount(*amount));
    return stored; // none, or a text that did not read
}

void QBCurrencyField::setObjectValue(const QVariant& value)
{
    QVariant stored = value;
    if (const auto amount = decimalOf(value)) {
        // takeAmount may flip the flag, so the old one is read first and the text is recoloured
        // only when the two differ.
        const bool wasDebit = sign_.isDebit();
        stored = QVariant::fromValue(sign_.takeAmount(*amount));
        if (wasDebit != sign_.isDebit())
            updateTextColor();
    }
    // A running edit keeps the sign visible even without a value; outside an edit an empty field
    // hides it. updateImage reads this flag, so it has to be set before that call.
    sign_.setShown(!(stored.isNull() || !stored.isValid()) || isInEdit());
    storeObjectValue(stored);
    updateImage();
}

void QBCurrencyField::setStringValue(const QString& text)
{
    if (text.isEmpty()) {
        setObjectValue(QVariant());
        return;
    }
    std::optional<QBDecimal> parsed;
    // Text with too many digits is turned away before the formatter reads it, and a NaN result is
    // turned away too. Both stay as text, which objectValue hands out unchanged.
    if (!exceedsDecimalPrecision(text) && currencyFormatter()->getObjectValue(&parsed, text) && parsed && !parsed->isNaN()) {
        setObjectValue(QVariant::fromValue(sign_.typedAmount(*parsed, text)));
        return;
    }
    setObjectValue(text); // kept as typed, without a sign decision
}

void QBCurrencyField::setDebit(bool debit)
{
    // Compared before the flag changes; a null icon also forces a rebuild. The amount itself stays
    // as stored, since objectValue applies the sign on reading: a stored 12 goes out as -12 in
    // debit and 12 in credit.
    const bool refresh = debit != sign_.isDebit() || signButton()->icon().isNull();
    sign_.setDebit(debit);
    updateTextColor();
    if (refresh)
        updateImage();
}

void QBCurrencyField::setDebitColor(const QColor& color)
{
    if (color == debitColor_)
        return;
    debitColor_ = color;
    updateTextColor();
    updateImage();
}

void QBCurrencyField::setCreditColor(const QColor& color)
{
    if (color == creditColor_)
        return;
    creditColor_ = color;
    updateTextColor();
    updateImage();
}

void QBCurrencyField::updateTextColor()
{
    if (!isBezeled())
        setTextColor(sign_.isDebit() ? debitColor_ : creditColor_);
}

void QBCurrencyField::setEditable(bool editable)
{
    QBTextField::setEditable(editable);
    signButton()->setDown(false);
}

void QBCurrencyField::setBezeled(bool bezeled)
{
    QBTextField::setBezeled(bezeled);
    updateTextColor();
    placeAccessoryView();
}

void QBCurrencyField::setBackgroundStyle(BackgroundStyle style)
{
    // Compared before the base class takes the new style, because afterwards the two would be
    // equal. The image tint depends on the style only without a bezel.
    if (style == backgroundStyle()) {
        QBTextField::setBackgroundStyle(style);
        return;
    }
    QBTextField::setBackgroundStyle(style);
    if (!isBezeled())
        updateImage();
}

// Currency

const QBCurrencyProtocol* QBCurrencyField::currency() const
{
    return currencyFormatter()->currency();
}

void QBCurrencyField::setCurrency(const QBCurrencyProtocol* currency)
{
    if (currency == this->currency())
        return;
    // Dropped before the formatter changes, so the currency being replaced can no longer call back
    // into this field.
    symbolObservation_.reset();
    digitsObservation_.reset();
    destructionObservation_.reset();
    currencyFormatter()->setCurrency(currency);
    // A stored currency announces its symbol and digits; a plain value never changes.
    if (auto* object = const_cast<QBRuntimeObject*>(dynamic_cast<const QBRuntimeObject*>(currency))) {
        auto changed = [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { currencyDidChange(); };
        symbolObservation_ = object->observe(QStringLiteral("symbol"), changed);
        digitsObservation_ = object->observe(QStringLiteral("fractionDigits"), changed);
        // A stored currency deleted first leaves the field without a currency, never dangling.
        destructionObservation_ = object->observeDestruction([this] {
            symbolObservation_.reset();
            digitsObservation_.reset();
            const QVariant value = objectValue();
            currencyFormatter()->setCurrency(nullptr);
            setObjectValue(value);
        });
    }
    // Stores the value again under the new currency. A nonzero amount keeps its sign, as a stored
    // 12 in debit goes out as -12 and comes back as 12 in debit, but a zero takes the default sign
    // again.
    setObjectValue(objectValue());
}

void QBCurrencyField::currencyDidChange()
{
    // The formatter re-reads the symbol, digits and rounding of the same currency.
    const QVariant value = objectValue();
    const QBCurrencyProtocol* current = currency();
    // The pointer is unchanged, so setCurrency would return early; the formatter has to be called
    // directly.
    currencyFormatter()->setCurrency(current);
    setObjectValue(value);
}

QList<const QBCurrencyProtocol*> QBCurrencyField::currencies() const
{
    return currencyFormatter()->currencies();
}

void QBCurrencyField::setCurrencies(const QList<const QBCurrencyProtocol*>& currencies)
{
    currencyFormatter()->setCurrencies(currencies);
}

// Sign button

QToolButton* QBCurrencyField::signButton()
{
    if (!signButton_) {
        signButton_ = new QToolButton(this);
        signButton_->setObjectName(QStringLiteral("signButton"));
        signButton_->setAutoRaise(true);
        // Without focus of its own, a click on the button leaves a running edit in its editor,
        // which toggleSign relies on when it asks for currentEditor().
        signButton_->setFocusPolicy(Qt::NoFocus);
        signButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        signButton_->setIconSize(QSize(12, 12));
        signButton_->setFixedSize(16, 16);
        signButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(signButton_, &QToolButton::clicked, this, &QBCurrencyField::toggleSign);
        signButton_->hide();
    }
    return signButton_;
}

void QBCurrencyField::setShowsAccessoryView(bool shows)
{
    if (shows == showsAccessoryView())
        return;
    if (shows) {
        addAccessoryView();
    } else {
        signButton()->hide();
        setRightAccessoryView(nullptr);
    }
    updateGeometry();
    update();
}

void QBCurrencyField::addAccessoryView()
{
    setRightAccessoryView(signButton());
    placeAccessoryView();
    signButton()->show();
}

void QBCurrencyField::placeAccessoryView()
{
    if (!rightAccessoryView())
        return;
    const QSize size = signButton()->size();
    // Right-aligned with a gap of 4 inside a bezel: a bezeled field 100 wide and 22 high puts the
    // 16 by 16 button at x 80, y 3.
    const int x = width() - size.width() - (isBezeled() ? 4 : 0);
    const int y = int(std::round((height() - size.height()) / 2.0));
    signButton()->move(x, y);
    layoutEditor();
}

void QBCurrencyField::resizeEvent(QResizeEvent* event)
{
    QBTextField::resizeEvent(event);
    placeAccessoryView();
}

void QBCurrencyField::changeEvent(QEvent* event)
{
    QBTextField::changeEvent(event);
    // The tint depends on the palette, through its text colour and the dark appearance check.
    if (event->type() == QEvent::PaletteChange)
        updateImage();
}

void QBCurrencyField::updateImage()
{
    const bool debit = sign_.isDebit();
    QImage image = QB::libraryImageNamed(debit ? QStringLiteral("Debit") : QStringLiteral("Credit"));
    QColor tint = debit ? debitColor_ : creditColor_;
    // Without a bezel, the emphasized style gets a white sign except during an edit. In a dark
    // appearance white also replaces a tint equal to the text colour. An invalid tint leaves the
    // image in its own colours.
    if (!isBezeled() && backgroundStyle() == Emphasized && !isInEdit())
        tint = Qt::white;
    else if (QB::hasDarkAppearance(this) && tint == palette().color(QPalette::Text))
        tint = Qt::white;
    if (tint.isValid())
        image = QB::tintedImageWithColor(image, tint, true);
    // A hidden sign leaves the button in place with a null icon, which setDebit takes as a reason
    // to rebuild.
    signButton()->setIcon(sign_.isShown() ? QIcon(QPixmap::fromImage(image)) : QIcon());
    signButton()->setProperty("qbSignImage", sign_.isShown() ? QVariant(image) : QVariant());
}

void QBCurrencyField::toggleSign()
{
    if (!isEditable())
        return;
    if (!sign_.isShown()) {
        makeFirstResponder(); // an empty field: start an edit instead
        return;
    }
    setDebit(!sign_.isDebit());
    if (currentEditor())
        setEdited(true); // committed when the edit ends
    else
        sendAction();
}

void QBCurrencyField::editingDidBegin()
{
    // Text that did not read counts as nonzero here, so a sign shown beside it survives the start
    // of an edit.
    const auto amount = decimalOf(QBTextField::objectValue());
    sign_.editingDidBegin(amount && amount->isZero(), isEditable());
    updateTextColor();
    updateImage();
}

void QBCurrencyField::editingDidEnd()
{
    const QVariant value = QBTextField::objectValue();
    sign_.editingDidEnd(value.isValid() && !value.isNull());
    // Rebuilt even when the sign stays visible, since the tint also depends on isInEdit().
    updateImage();
}
