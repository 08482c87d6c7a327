// The start-up splash's timing: how long each update is held.

#include "splash.h"

namespace core {

double splash_pause(double since_previous, bool repeats_previous_text)
{
    if (repeats_previous_text) {
        return 0.0;
    }
    return since_previous < 0.6 ? 0.7 : 0.0;
}

int table_progress_step(int tables)
{
    return tables > 0 ? 57 / tables : 0;
}

} // namespace core
