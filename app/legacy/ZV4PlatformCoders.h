#pragma once

#include <QString>
#include <QVariant>

class QBKeyedArchiver;
class QBKeyedUnarchiver;

// A condition part that the rules engine cannot hold (an unknown operator or
// expression form): the importer brings its rule over inactive, with this note.
struct ZV4UnsupportedCondition {
    QString description;
    bool operator==(const ZV4UnsupportedCondition& other) const = default;
};
Q_DECLARE_METATYPE(ZV4UnsupportedCondition)

// Readers of the platform objects a v4 document may hold: colours (QColor), images
// (QImage: TIFF or PNG bitmaps; an undecodable one gives a null image, logged),
// predicates (QBPredicate trees of QBExpressions, never parsed from text) and the
// format's own constants used as condition values. Each reads only the keys of its
// form and checks their types and ranges; anything else fails the archive.
//
// The forms follow the platform's public documentation of these classes; without
// genuine files they are checked only against fixtures written from that knowledge.
namespace ZV4PlatformCoders {

void installDecoders(QBKeyedUnarchiver& unarchiver);
// The matching writers of predicates and colours, for fixtures of older documents
// (the exporter writes no rules and writes colours as texts).
void installEncoders(QBKeyedArchiver& archiver);

} // namespace ZV4PlatformCoders
