/*
 * Builds the plugin shell's configuration for four controls, backed by the full gate engine inside
 * a LiteEngine that applies the mapping.
 */
#include "GateLiteMapping.h"
#include "GateSpecs.h"
#include "gate/GateEngine.h"
#include "ShellConfig.h"

vt::ShellConfig makeShellConfig()
{
    vt::ShellConfig config;
    config.designWidth = 900;
    config.designHeight = 560;

    auto all = gate::gateSpecs();
    // This order must match sources 0 to 3 in makeLiteMapping().
    config.params = { all[gate::threshold], all[gate::range], all[gate::release], all[gate::bypass] };
    config.bypassId = "bypass";
    config.engineBypass = true;
    config.resources = vt::faceResources();

    config.makeEngine = []() -> std::unique_ptr<vt::Engine> {
        return std::make_unique<vt::LiteEngine> (gate::makeLiteMapping(), std::make_unique<gate::Engine>());
    };
    return config;
}
