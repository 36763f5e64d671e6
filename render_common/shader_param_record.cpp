/*
 * Keeps the id; snprintf cuts the name to fit and null-terminates it, and a null name gives an
 * empty one.
 */
#include "render_common/shader_param_record.h"

#include <cstdio>

ShaderParamRecord::ShaderParamRecord(std::uint32_t recordId, const char* recordName) : id(recordId) {
    std::snprintf(name, sizeof name, "%s", recordName ? recordName : "");
}
