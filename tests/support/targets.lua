-- The ten modes as a table: what a build of the model "m" leaves, and the calls that unpack and pack it.

local t = require("harness")
local Modes = zvcache.Modes

local sharedUtils = "zvprj/sim/_sharedutils/util.h"
local simMarker, codeMarker = "zvprj/layout.marker", "code/zvprj/layout.marker"

-- The code-generation files below lie in the folders of the default code target, "code"; a build made for
-- another code target writes them into that target's folders.
local function inCodeTarget(file)
    local folder = host.codeTarget
    return (file:gsub("^code/zvprj/code/", "code/zvprj/" .. folder .. "/"):gsub("^code/m_code/", "code/m_" .. folder .. "/"))
end

local function verification(mode, folder)
    folder = "zvprj/vrx/2026-2/" .. folder .. "/m/"
    return {
        files = {folder .. "ModelRepresentationMarker.xml", folder .. "sub/result.dat"},
        unpack = function() zvcache.varx_unpackZVCacheVRX("m", mode) end,
        pack = function(built) zvcache.varx_packZVCacheVRX("m", mode, built) end,
    }
end

-- The first of a mode's files is its target file. Those under `excluded` are never packed.
local M = {
    SIM = {
        files = {"zvprj/sim/m/klvinternal/binfo_mdlref.vxd", "zvprj/sim/m/m.c", "m_sim.so", sharedUtils, simMarker},
        excluded = {"zvprj/sim/m/m.mk"},
        chart = "zvprj/_cxprj/m/c1/qcg/modelrefsim/c1.c",
        unpack = function() zvcache.varx_unpackZVCacheSIM("top", "m", false, "SIM", host.compiler) end,
        pack = function(built) zvcache.varx_packZVCacheSIM("m", built, {}) end,
    },
    RAPID = {
        files = {"zvprj/raccel/m/m", "zvprj/raccel/m/build_rtp.vxd", "zvprj/raccel/m/klvinternal/binfo.vxd", sharedUtils, simMarker},
        excluded = {"zvprj/raccel/m/m.o", "zvprj/raccel/m/m.mk"},
        chart = "zvprj/_cxprj/m/c1/qcg/raccel/c1.c",
        unpack = function() zvcache.varx_unpackZVCacheRapidAccel("m") end,
        pack = function(built) zvcache.varx_packZVCacheRapidAccel("m", not built, false, {".o"}) end,
    },
    ACCEL = {
        files = {"m_accel.so", "zvprj/accel/m/m.c", "zvprj/sim/m/klvinternal/binfo.vxd", sharedUtils, simMarker},
        excluded = {"zvprj/accel/m/m.mk"},
        chart = "zvprj/_cxprj/m/c1/qcg/accel/c1.c",
        unpack = function() zvcache.varx_unpackZVCacheAccel("m") end,
        pack = function(built) zvcache.varx_packZVCacheAccel("m", built) end,
    },
    VARCACHE = {
        files = {"zvprj/sim/varcache/m/checksumOfCache.vxd", "zvprj/sim/varcache/m/variables.vxd"},
        unpack = function() zvcache.varx_unpackZVCacheVarCache("m") end,
        pack = function(built) engine.packVarCache("m", built, false, zvcache.CachePurpose.SIMULATION) end,
    },
    CODER = {
        files = {"code/zvprj/code/m/klvinternal/binfo_mdlref.vxd", "code/zvprj/code/m/m.c", "code/zvprj/code/_sharedutils/sub/util.c", codeMarker},
        excluded = {"code/zvprj/code/_sharedutils/util.o"},
        chart = "code/zvprj/_cxprj/m/c1/qcg/x/c1.c",
        unpack = function(suffix)
            zvcache.varx_unpackZVCacheCoder("top", "m", false, "QCG", "stf", suffix or "x", false, "config", host.compiler)
        end,
        pack = function(built) zvcache.varx_packZVCacheCoder("m", built, {}, {".o"}) end,
    },
    CODER_TOP = {
        files = {"code/zvprj/code/m/klvinternal/binfo.vxd", "code/m_code/main.c", "code/m", "code/zvprj/code/_sharedutils/sub/util.c", codeMarker},
        excluded = {"code/m_code/main.o", "code/m_code/sil/harness.c"},
        chart = "code/zvprj/_cxprj/m/c1/qcg/x/c1.c",
        unpack = function(codeOnly, suffix)
            zvcache.varx_unpackZVCacheCoderTop("m", false, "stf", suffix or "x", codeOnly or false, "config", host.compiler)
        end,
        pack = function(built) zvcache.varx_packZVCacheCoderTop("m", built, {".o"}) end,
    },
    VRX_TG = verification(Modes.VRX_TG, "TestGeneration"),
    VRX_PP = verification(Modes.VRX_PP, "PropertyProving"),
    VRX_DED = verification(Modes.VRX_DED, "DesignErrorDetection"),
    ZVWEBVIEW = {
        files = {"zvprj/zvwebview/m/m.md5", "zvprj/zvwebview/m/pages/index.html"},
        unpack = function() zvcache.varx_unpackZVCacheZVWebView("m") end,
        pack = function(built) zvcache.varx_packZVCacheZVWebView("m", built) end,
    },
}

for name, target in pairs(M) do
    function target.record()
        return zvcache.varx_getZVCacheModelInfo("m", Modes[name])
    end

    -- Unpacks, and gives the reason.
    function target.decide(...)
        target.unpack(...)
        return target.record().unpackReason:getLiteral()
    end

    -- Writes the files of a build, and gives those that an unpack has to bring back.
    function target.build(version, withCharts)
        local names = {table.unpack(target.files)}
        if withCharts then
            local charts = {target.chart, "m_sfun.so", "zvprj/_cxprj/m/c1/c1.info", "zvprj/_jitprj/j.l", "zvprj/_cxprj/precompile/p.h"}
            table.move(charts, 1, #charts, #names + 1, names)
        end
        local files = {}
        for _, name in ipairs(names) do
            local file = inCodeTarget(name)
            files[file] = file .. " " .. (version or 1)
            t.write(host.cacheFolder .. "/" .. file, files[file])
        end
        for _, file in ipairs(target.excluded or {}) do t.write(host.cacheFolder .. "/" .. inCodeTarget(file), "excluded") end
        return files
    end

    function target.buildAndPack(...)
        target.unpack()
        local files = target.build(...)
        target.pack(true)
        return files
    end
end

return M
