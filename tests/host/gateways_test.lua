local t = require("harness")
local targets = require("targets")
local test, same, fails = t.test, t.same, t.fails
local SIM, Modes = targets.SIM, zvcache.Modes

test("counts are checked first, and inputs converted before any record is touched", function()
    SIM.unpack()
    fails("TooManyOutputs", host.call, 1, "zvcache.varx_packZVCacheSIM")
    fails("TooManyOutputs", host.call, 3, "mdlref.varx_isZVXCCompatible", "missing")
    local cases = {
        {"incorrectNumberOfInputArguments", "The number of inputs of 'zvcache.varx_unpackZVCacheSIM' must be 5, not 1.",
            zvcache.varx_unpackZVCacheSIM, "m"},
        {"incorrectNumberOfInputArguments", "The number of inputs of 'zvcache.varx_getZVCachePlatform' must be 0 or 1, not 2.",
            zvcache.varx_getZVCachePlatform, true, true},
        {"incorrectNumberOfInputArguments", "The number of inputs of 'mdlref.varx_isZVXCCompatible' must be 1, not 0.",
            mdlref.varx_isZVXCCompatible},
        {"invalidInput", "Input 1 of 'zvcache.varx_unpackZVCacheAccel' must be a text, not a number.",
            zvcache.varx_unpackZVCacheAccel, 1},
        {"invalidInput", "Input 1 of 'mdlref.varx_verify_packaged_model_read_permissions' must be a text, not a logical.",
            mdlref.varx_verify_packaged_model_read_permissions, true},
        {"invalidInput", "Input 3 of 'zvcache.varx_unpackZVCacheSIM' must be a logical, true or false, not a number.",
            zvcache.varx_unpackZVCacheSIM, "m", "m", 1, "SIM", ""},
        {"invalidInput", "Input 2 of 'zvcache.varx_packZVCacheAccel' must be a logical, true or false, not a text.",
            zvcache.varx_packZVCacheAccel, "m", "true"},
        {"invalidInput", "Input 4 of 'zvcache.varx_packZVCacheCoder' must be a list of texts, not a cell array.",
            zvcache.varx_packZVCacheCoder, "m", true, {}, {1}},
        {"invalidInput", "Input 2 of 'zvcache.varx_hasZVCacheModelInfo' must be a value of zvcache.Modes, or the name of one, not a number.",
            zvcache.varx_hasZVCacheModelInfo, "m", 1},
        {"unknownMode", "Input 2 of 'zvcache.varx_getZVCacheModelInfo' names no mode: 'nonsense'.",
            zvcache.varx_getZVCacheModelInfo, "m", "nonsense"},
        {"unknownMode", "Input 2 of 'zvcache.varx_unpackZVCacheVRX' names no mode: 'sim'.",
            zvcache.varx_unpackZVCacheVRX, "m", "sim"},
        {"unknownMode", "Input 2 of 'zvcache.varx_packZVCacheVRX' names no mode: '99'.",
            zvcache.varx_packZVCacheVRX, "m", zvcache.Modes(99), true},
    }
    for _, case in ipairs(cases) do
        local key, message = case[1], case[2]
        same(fails(key, table.unpack(case, 3)).message:sub(1, #message), message)
    end
    assert(fails("incorrectNumberOfInputArguments", zvcache.varx_packZVCacheSIM, "m", true).cause.id:find("TooFewInputs$"),
        "the host's own error is the cause")
    assert(zvcache.varx_hasZVCacheModelInfo("m", Modes.SIM))
    same({host.call(1, "zvcache.varx_unpackZVCacheSIM", "m", "m", false, "SIM", "")}, {})
end)

test("a mode may be given by its name, as a property takes it", function(a)
    SIM.buildAndPack()
    assert(zvcache.varx_supportsZVCacheMode("m", "SIM", a .. "/m.zvxc", "2026-2", "linux64"))
    local record = zvcache.varx_getZVCacheModelInfo("m", "RAPID")
    assert(record == zvcache.varx_getZVCacheModelInfo("m", Modes.RAPID))
    same(record.mode:getLiteral(), "RAPID")
end)

-- The model's name names its info file, its folders and its package. Before, "" left an info file in the
-- folder that all models' simulation targets share, and "../esc" one beside the cache folder. The engine's
-- entry points take a model's name as the gateways do.
test("a model name that cannot name a file is refused before anything is written", function(a)
    local function accel(entryPoint, ...)
        local arguments = {...}
        return function(name)
            host.loadModel(name)
            error(entryPoint(name, table.unpack(arguments)))
        end
    end
    local calls = {
        {2, function(name) zvcache.varx_unpackZVCacheSIM("top", name, false, "SIM", "gcc") end},
        {1, function(name) zvcache.varx_packZVCacheSIM(name, true, {}) end},
        {1, function(name) zvcache.varx_unpackZVCacheVRX(name, Modes.VRX_TG) end},
        {1, function(name) zvcache.varx_getZVCacheModelInfo(name, Modes.SIM) end},
        {1, function(name) zvcache.varx_constructZVCacheFileName(name) end},
        {3, function(name) zvcache.varx_unpackZVCacheSIMSubModels("top", false, {"m", name}) end},
        {1, function(name) engine.isZVCacheAvailable(name, a .. "/cache") end},
        {1, accel(engine.unpackAccel)},
        {1, accel(engine.packAccel, false, false, false)},
        {1, function(name) engine.unpackVarCache(name) end},
        {1, function(name) engine.packVarCache(name, true, false, zvcache.CachePurpose.SIMULATION) end},
        {1, function(name) engine.unpackRapidAcceleratorUpToDateCheckOff(name) end},
    }
    -- What the builds of the model "" would leave, were that a name, in the folders that all models share.
    for _, file in ipairs({"_sim.so", "zvprj/sim/klvinternal/binfo_mdlref.vxd", "zvprj/sim/_sharedutils/util.h",
            "zvprj/layout.marker", "zvprj/sim/varcache/checksumOfCache.vxd", "zvprj/sim/varcache/variables.vxd"}) do
        t.write(a .. "/cache/" .. file, "built")
    end
    local before = t.shell("find %s | sort", a)
    host.cacheFolder = a .. "/cache"
    for _, name in ipairs({"", ".", "..", "a/b", "../esc", "/"}) do
        for _, call in ipairs(calls) do
            local position, gateway = table.unpack(call)
            local message = fails("invalidModelName", gateway, name).message
            same({message:match("^Input (%d) of '[^']*' is the model name '(.*)', which")}, {tostring(position), name})
        end
    end
    same(t.shell("find %s | sort", a), before)
    assert(zvcache.varx_isEmptyZVCacheModelInfo())
end)

test("the registry hands out its live records, and each gateway clears what it should", function(a)
    local record = zvcache.varx_getZVCacheModelInfo("other", Modes.RAPID)
    assert(record == zvcache.varx_getZVCacheModelInfo("other", Modes.RAPID))
    zvcache.varx_testModifyZVCacheModelInfo("other", Modes.RAPID)
    same({record.modelName, record.mode, record.cacheFolder}, {"other", Modes.RAPID, "a/path/to/cache/folder"})

    targets.CODER.unpack()
    SIM.buildAndPack()
    assert(zvcache.varx_hasZVCacheModelInfo("m", Modes.CODER), "a pack releases only its own purpose")
    assert(fails("noWorkRecord", zvcache.varx_getZVCacheSerializedModel, "m", Modes.SIM).message:find("'m'.*SIM"))
    targets.ACCEL.unpack()
    assert(not zvcache.varx_hasZVCacheModelInfo("other", Modes.RAPID))
    collectgarbage()
    same(record.modelName, "other")

    SIM.unpack()
    SIM.record().platform = "win64"
    t.write(a .. "/m_sim.dll", "")
    SIM.pack(true)
    assert(zvcache.varx_supportsZVCacheMode("m", Modes.SIM, a .. "/m.zvxc", "2026-2", "win64"))
end)

test("names and packages can be asked about without unpacking", function(a)
    same({zvcache.varx_getZVCacheExtension(), zvcache.varx_constructZVCacheFileName("m"), zvcache.varx_getZVCacheRelease(),
        zvcache.varx_getZVCachePlatform(), zvcache.varx_getZVCachePlatform(true)}, {".zvxc", "m.zvxc", "2026-2", "linux64", "all"})
    local file = a .. "/m.zvxc"
    same({host.call(2, "zvcache.varx_isZVCacheAvailable", "m", a)}, {false, ""})
    fails("unableToFindZorvelCacheFile", mdlref.varx_isZVXCCompatible, file)

    SIM.buildAndPack()
    same({host.call(2, "zvcache.varx_isZVCacheAvailable", "m", a)}, {true, file})
    same({zvcache.varx_isZVCacheAvailable("m", a)}, {true})
    assert(not zvcache.varx_supportsZVCacheMode("m", Modes.RAPID, file, "2026-2", "linux64"))
    assert(not zvcache.varx_supportsZVCacheMode("m", Modes.SIM, file, "2026-2", "all"))
    assert(zvcache.varx_isEmptyZVCacheModelInfo())

    zvcache.varx_checkZVCacheFileRenamed(file, "m")
    assert(fails("fileRenamed", zvcache.varx_checkZVCacheFileRenamed, file, "M").message:find(a .. "/M.zvxc", 1, true))
    fails("zorvelCacheChangedOrCorrupted", mdlref.varx_get_packaged_model_master_information, file)

    same({host.call(2, "mdlref.varx_isZVXCCompatible", file)}, {true, "2026-2"})
    zvcache.varx_updateZVCacheRelease(file, "2027-1")
    same({host.call(2, "mdlref.varx_isZVXCCompatible", file)}, {false, "2027-1"})

    local package = t.read(file)
    fails("cannotWriteZorvelCacheDetailed", zvcache.varx_updateZVCacheRelease, file, "no \1 XML")
    t.shell("chmod a-w %s", file)
    fails("cannotWriteZorvelCachePermissionDenied", zvcache.varx_updateZVCacheRelease, file, "2020-1")
    assert(t.read(file) == package and mdlref.varx_verify_packaged_model_read_permissions(file))
    t.shell("chmod a-r %s", file)
    -- Only the system can say, and it lets root read a file whatever its permission bits say.
    same(mdlref.varx_verify_packaged_model_read_permissions(file), t.read(file) ~= nil)
end)

test("the information of a package comes with the model that holds it", function(a)
    SIM.buildAndPack()
    local file = a .. "/m.zvxc"
    local master, model = host.call(2, "zvcache.varx_getZVCacheMasterInformation", file)
    zvcache.ZVCacheInfoRoot(model).masterInformation = master
    assert(master:supportsReleaseAndPlatform("2026-2", "linux64") and not master:supportsRelease("2026-1"))

    local extra = host.call(2, "zvcache.varx_getZVCacheExtraInformation", file, "2026-2", "linux64")
    collectgarbage()
    same({extra.modelName, extra.zvprjVersion, extra:getCompiler(Modes.SIM)}, {"m", "1", "gcc"})
    fails("extraInformationNotFound", host.call, 2, "zvcache.varx_getZVCacheExtraInformation", file, "2026-2", "all")
    same(fails("incorrectNumberOfOutputArguments", host.call, 1, "zvcache.varx_getZVCacheMasterInformation", {}).message,
        "'_getZVCacheMasterInformation' must be called with 2 outputs, not 1.")
end)

test("only a package is called damaged and to be deleted", function(a)
    SIM.buildAndPack()
    t.write(a .. "/notes.txt", "notes")
    t.write(a .. "/broken.zvxc", "broken")
    t.shell("mkdir -p %s/folder.zvxc", a)
    local cases = {
        {"folder.zvxc", "folderIsNoZorvelCache"},
        {"notes.txt", "fileIsNoZorvelCache"},
        {"broken.zvxc", "zorvelCacheChangedOrCorruptedDetailed"},
    }
    for _, case in ipairs(cases) do
        local name, key = table.unpack(case)
        local failure = fails(key, host.call, 2, "zvcache.varx_getZVCacheMasterInformation", a .. "/" .. name)
        same({name, failure.message:find("Delete it") ~= nil}, {name, key:find("Corrupted") ~= nil})
    end

    t.shell("rm %s/m.zvxc && mkdir %s/m.zvxc", a, a)
    fails("folderIsNoZorvelCache", SIM.unpack)
end)
