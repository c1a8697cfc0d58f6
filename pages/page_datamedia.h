#pragma once
// Data&&Media page (pages/page_datamedia.cpp): the files of the media and data
// partitions.

class QFileSystemModel;

// What the page keeps between its slots. Only page_datamedia.cpp touches it;
// the frame calls reset() at the start of each unpack.
struct DataMediaPageState
{
    // The file models of the two trees: owned by the window, made once, each
    // attached to its tree while the partition is shown.
    QFileSystemModel *mediaModel = nullptr;
    QFileSystemModel *dataModel = nullptr;
    // Whether the page shows a media (data) partition: set when the unpack
    // extracted one or the user added one.
    bool mediaPresent = false;
    bool dataPresent = false;

    void reset();
};
