#pragma once
// Data&&Media page (pages/page_datamedia.cpp): the files of the media and data
// partitions.

// What the page keeps between its slots (the tree models, what each
// partition's load found). Only page_datamedia.cpp touches it; the frame
// calls reset() at the start of each unpack.
struct DataMediaPageState
{
    void reset();
};
