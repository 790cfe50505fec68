/*
 * Forwards each question to the functions that own the port lines and the radio models, keeping no
 * state or rules of its own.
 */
#include "app/settings_choices.h"

#include "ptt/port_lines.h"

namespace telvik {

bool lines_clash(PttLine ptt_line, bool ptt_by_command, FskLine fsk_line) {
    return line_clash(port_ptt_wire(ptt_wire(ptt_line), ptt_by_command), fsk_wire(fsk_line))
        .has_value();
}

const RigModelInfo *rig_model(int model) {
    return find_rig_model(model);
}

std::vector<const RigModelInfo *> rig_models_matching(std::string_view query) {
    return search_rig_models(query);
}

} // namespace telvik
