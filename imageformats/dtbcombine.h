#pragma once
// Multi-DTB image: several compiled device trees in one file, chosen by the
// bootloader through a three-part identifier.
//
//   0            "ORV_"
//   4            version (2)
//   8            entry count n
//   12           n entries of 56 bytes, sorted by identifier:
//                  3 x 16 bytes identifier parts, 4 bytes offset of the tree,
//                  4 bytes padded size of the tree
//   12 + 56n     terminator 0
//   16 + 56n     zero bytes up to the next multiple of 2048 (a whole page
//                when already aligned)
//   ...          the trees, each followed by 2048 - (size mod 2048) zeros
//
// All integers are little-endian 32-bit. An identifier part is 16 characters,
// space-padded, held as four big-endian words and written as little-endian
// words: each group of four characters appears reversed in the file.
// Several identifiers may share one tree, which is then stored once.

#include <cstdio>
#include <vector>

constexpr unsigned kDtbIdPartSize = 16;

// One identifier: three space-padded parts, characters in reading order.
struct DtbIdentifier
{
    char part[3][kDtbIdPartSize];
};

// The tag that introduces the identifiers in a device-tree source.
extern const char kDtbIdTag[];

// Reads the identifiers of a device-tree source: the first line that holds
// the tag (lines are read in pieces of at most 1023 bytes) carries groups of
// three "_"-separated parts up to the closing double quote; an incomplete
// last group is dropped.
std::vector<DtbIdentifier> dtb_scan_ids(FILE *source);

// Combines every "*.dtb" in "./tmp/" (except "tarvo.dtb") whose ".dts" of the
// same base name holds an identifier into "./tmp/dt.img". Files are taken in
// name order, so of two trees with the same identifier the first by name wins.
// Progress and errors go to standard output. Returns 0 on success, also when
// no usable tree was found (then no image is written), and -1 when the image
// could not be written. The image is written beside its name and put in
// place only when complete, so a failure leaves no partial image.
int combine_dtbs();
