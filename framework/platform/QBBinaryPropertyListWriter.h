#pragma once

#include <QByteArray>

#include <plist/plist.h>

// Writes a libplist tree as a binary property list ("bplist00") in linear time, byte
// for byte as libplist 2.2's plist_to_bin does (whose uniquing table has a fixed number
// of buckets, so its time grows with the square of the objects): objects in depth-first
// order from the root, a dictionary's key references before its value references,
// equal strings, keys, integers, reals, dates, booleans and UIDs written once (a key
// and a string of the same text stay two objects), integers in the fewest of 1, 2, 4
// or 8 bytes, UIDs cut to 32 bits, reals that a float holds exactly in 4 bytes, text
// with any byte past ASCII as UTF-16, references and offsets in the fewest bytes for
// the object count and the table's offset. Equal data blocks are written once each:
// libplist joins them only when their addresses happen to share a bucket, so its
// output for repeated data varies from run to run.
class QBBinaryPropertyListWriter {
public:
    // The bytes of the tree at root; empty for a null root.
    static QByteArray data(plist_t root);
};
