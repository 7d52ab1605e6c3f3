// The language table and its counters, saved and put back: every test
// that collects or edits rows starts from the table it found and leaves
// it so for the next one (the table is one global of the program).
#pragma once

#include <cstring>

#include "client/langtable.h"

class SavedTable {
public:
    SavedTable()
    {
        std::memcpy(labels_, mLangLabels, sizeof labels_);
        std::memcpy(codes_, mLangIntern, sizeof codes_);
        std::memcpy(formality_, mLangFormality, sizeof formality_);
    }
    ~SavedTable() { Restore(); }
    SavedTable(const SavedTable &) = delete;
    SavedTable &operator=(const SavedTable &) = delete;

    // The rows, mObj, mLangDropped and gb_defnum as they were when saved.
    void Restore() const
    {
        std::memcpy(mLangLabels, labels_, sizeof labels_);
        std::memcpy(mLangIntern, codes_, sizeof codes_);
        std::memcpy(mLangFormality, formality_, sizeof formality_);
        mObj = obj_;
        mLangDropped = dropped_;
        gb_defnum = defnum_;
    }

private:
    const char *labels_[LANG_MAXROWS + 1];
    const char *codes_[LANG_MAXROWS + 1];
    bool formality_[LANG_MAXROWS + 1];
    LONG obj_ = mObj;
    LONG dropped_ = mLangDropped;
    UBYTE defnum_ = gb_defnum;
};
