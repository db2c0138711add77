#pragma once

#include "foundation/QBConstant.h"

// Field and digit-grouping separators; the value is the character's code.
class QBCharacterSeparator : public QBConstantClass<QBCharacterSeparator> {
public:
    QBCharacterSeparator(QString name, qint64 value, QString character = {})
        : QBConstantClass(std::move(name), value), character_(std::move(character))
    {
    }

    static QString staticClassName() { return QStringLiteral("QBCharacterSeparator"); }
    static void registerConstants();

    const QString& character() const { return character_; }
    void setCharacter(const QString& character) { character_ = character; }

    static const QBCharacterSeparator* noSeparator();
    static const QBCharacterSeparator* spaceSeparator();
    static const QBCharacterSeparator* dotSeparator();
    static const QBCharacterSeparator* commaSeparator();
    static const QBCharacterSeparator* quoteSeparator();
    static const QBCharacterSeparator* semicolonSeparator();
    static const QBCharacterSeparator* tabSeparator();

    // The registered separator for the text (a no-break space, wide or narrow, counts as a space),
    // else a new unregistered one named by the text, with value -1. Registered
    // separators come back without ownership (the pointer does not delete them).
    static std::shared_ptr<const QBCharacterSeparator> constantWithCharacter(const QString& character);

private:
    QString character_;

protected:
    bool isFrameworkConstant() const override { return true; }
};
