#pragma once

#include "exam_db/recordset.h"
#include "platform/run_time_error.h"

namespace lumora {

// Closes a recordset however a handler ends; a write that failed is dropped,
// not tried again on closing.
class RecordsetUse {
public:
    explicit RecordsetUse(Recordset& rs) : rs_(rs) {}
    ~RecordsetUse() {
        if (!rs_.isOpen())
            return;
        rs_.cancelUpdate();
        try {
            rs_.close();
        } catch (const RunTimeError&) {
            // Nothing is pending after cancelUpdate(); closing cannot write.
        }
    }
    RecordsetUse(const RecordsetUse&) = delete;
    RecordsetUse& operator=(const RecordsetUse&) = delete;

private:
    Recordset& rs_;
};

} // namespace lumora
