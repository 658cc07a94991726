-- A build folder counts as up to date only while it holds what its package holds for it.
local t = require("harness")
local targets = require("targets")
local test, same, fails = t.test, t.same, t.fails
local SIM, CODER = targets.SIM, targets.CODER

-- The shared utilities are left out: every model of a build merges its own into them, once a process.
local function holds(folder, files)
    for name, content in pairs(files) do
        if not name:find("_sharedutils") then
            same({name, t.read(folder .. "/" .. name)}, {name, content})
        end
    end
end

-- The accelerator restores a simulation folder of its own, and top-model code a model-reference folder.
local overlaps = {
    {writer = "ACCEL", owner = "SIM", obstacle = "zvprj/layout.marker"},
    {writer = "CODER_TOP", owner = "CODER", obstacle = "code/zvprj/layout.marker"},
}

for _, overlap in ipairs(overlaps) do
    local writer, owner = targets[overlap.writer], targets[overlap.owner]
    for _, failing in ipairs({false, true}) do
        local how = failing and "an unpack of " .. overlap.writer .. " that failed" or overlap.writer
        test(how .. " leaves " .. overlap.owner .. " to restore its own target in whole", function(_, b)
            owner.buildAndPack(1)
            writer.buildAndPack(1)
            local newer = owner.buildAndPack(2)

            t.moveTo(b)
            same(owner.decide(), "UNPACKED_NO_TARGET")
            if failing then
                t.write(b .. "/" .. overlap.obstacle, "in the way")
                t.shell("chmod a-w %s", b .. "/" .. overlap.obstacle)
                fails("cannotUnpackFile", writer.unpack)
                os.remove(b .. "/" .. overlap.obstacle)
            else
                writer.unpack()
                assert(writer.record().unpacked)
            end
            assert(t.read(b .. "/" .. owner.files[1]) ~= newer[owner.files[1]], "the writer restored nothing")

            same(owner.decide(), "UNPACKED_TARGET_CHECKSUM_MISMATCH")
            holds(b, newer)
            same(owner.decide(), "UNPACK_SKIP_OPC_CHECKSUM_MATCH")
        end)
    end
end

-- In a process of its own, as another build does it.
local function unpackInAnotherProcess(name, folder)
    local script = folder .. "_unpack.lua"
    t.write(script, 'host.cacheFolder, host.codeGenFolder = arg[1], arg[1] .. "/code"\n' ..
        'require("targets")[arg[2]].unpack()\n')
    t.shell("%s %s %s %s", os.getenv("ZVHOST"), script, folder, name)
end

-- The pack asks for the project marker once it has found the rest of the owner's files.
local function duringThePack(action)
    local done = false
    t.replace("Zorvel.packagedmodel.getZvprojMarkerFile", function(_, purpose)
        if not done then
            done = true
            action()
        end
        return (purpose == "CODE_GENERATION" and host.codeGenFolder or host.cacheFolder) .. "/zvprj/layout.marker"
    end)
end

for _, overlap in ipairs(overlaps) do
    local writer, owner = targets[overlap.writer], targets[overlap.owner]
    test(overlap.writer .. " restoring during a pack of " .. overlap.owner .. " leaves its mark", function(_, b)
        owner.buildAndPack(1)
        writer.buildAndPack(1)
        owner.buildAndPack(2)
        t.moveTo(b)
        same(owner.decide(), "UNPACKED_NO_TARGET")
        owner.build(3)
        duringThePack(function() unpackInAnotherProcess(overlap.writer, b) end)
        owner.pack(true)
        t.replace("Zorvel.packagedmodel.getZvprojMarkerFile", nil)
        assert(t.read(b .. "/" .. owner.files[1]) ~= owner.files[1] .. " 3", "the writer restored nothing")

        same(owner.decide(), "UNPACKED_TARGET_CHECKSUM_MISMATCH")
        same(owner.decide(), "UNPACK_SKIP_OPC_CHECKSUM_MATCH")
    end)
end

-- A mark that is there when the pack begins is that of a restore that failed in another build, after the
-- owner's own unpack, and that the owner's build has since overwritten.
local marksFoundByThePack = {
    {"clears the mark that a failed restore of %s left before it began", function() end,
        "UNPACK_SKIP_OPC_CHECKSUM_MATCH"},
    {"keeps that mark once a restore of %s makes it again meanwhile", unpackInAnotherProcess,
        "UNPACKED_TARGET_CHECKSUM_MISMATCH"},
}

for _, overlap in ipairs(overlaps) do
    local writer, owner = targets[overlap.writer], targets[overlap.owner]
    for _, case in ipairs(marksFoundByThePack) do
        local how, meanwhile, reason = table.unpack(case)
        test("a pack of " .. overlap.owner .. " " .. how:format(overlap.writer), function(_, b)
            owner.buildAndPack(1)
            writer.buildAndPack(1)
            owner.buildAndPack(2)
            t.moveTo(b)
            same(owner.decide(), "UNPACKED_NO_TARGET")
            t.write(b .. "/" .. overlap.obstacle, "in the way")
            t.shell("chmod a-w %s", b .. "/" .. overlap.obstacle)
            local unpacked, failure = pcall(unpackInAnotherProcess, overlap.writer, b)
            assert(not unpacked and failure:find("cannotUnpackFile"), failure)
            os.remove(b .. "/" .. overlap.obstacle)
            local newest = owner.build(3)
            duringThePack(function() meanwhile(overlap.writer, b) end)
            owner.pack(true)
            t.replace("Zorvel.packagedmodel.getZvprojMarkerFile", nil)
            local first = owner.files[1]
            same({"restored meanwhile", t.read(b .. "/" .. first) ~= newest[first]},
                {"restored meanwhile", meanwhile == unpackInAnotherProcess})

            same(owner.decide(), reason)
            same(owner.decide(), "UNPACK_SKIP_OPC_CHECKSUM_MATCH")
        end)
    end
end

-- Both modes of a pair share one package, which a pack of either replaces.
for _, pair in ipairs({{"SIM", "ACCEL"}, {"CODER_TOP", "CODER"}}) do
    local failing, other = targets[pair[1]], targets[pair[2]]
    test("a build of " .. pair[1] .. " whose pack failed stays when " .. pair[2] .. " packs", function(a, b)
        failing.buildAndPack(1)
        other.buildAndPack(1)
        failing.unpack()
        local newer = failing.build(2)
        t.refuse("Zorvel.packagedmodel.getZvprojMarkerFile")
        fails("refused", failing.pack, true)
        t.replace("Zorvel.packagedmodel.getZvprojMarkerFile", nil)
        other.buildAndPack(2)

        same(failing.decide(), "UNPACK_SKIP_OPC_CHECKSUM_MATCH")
        holds(a, newer)
        failing.pack(false)
        t.moveTo(b)
        same(failing.decide(), "UNPACKED_NO_TARGET")
        holds(b, newer)
    end)
end

-- Of two packs of different modes at once, each opened the package that the other replaces, so the later
-- commit holds the earlier one's mode as it was before both, but for the files that the modes share, such as
-- the project marker. A pack from that package after the earlier one leaves the same. The mode left out then
-- restores what the package holds, in whole.
for _, pair in ipairs({{"SIM", "ACCEL"}, {"ACCEL", "SIM"}, {"CODER", "CODER_TOP"}, {"CODER_TOP", "CODER"}}) do
    local dropped, later = targets[pair[1]], targets[pair[2]]
    test("a build of " .. pair[1] .. " that a pack of " .. pair[2] .. " at once left out is restored as packed",
        function(a)
            local packed = dropped.buildAndPack(1)
            later.buildAndPack(1)
            local opened = t.read(a .. "/m.zvxc")
            dropped.buildAndPack(2)
            t.write(a .. "/m.zvxc", opened)
            later.unpack()
            for name, content in pairs(later.build(2)) do
                packed[name] = packed[name] and content
            end
            later.pack(true)

            same(dropped.decide(), "UNPACKED_TARGET_CHECKSUM_MISMATCH")
            holds(a, packed)
            same(dropped.decide(), "UNPACK_SKIP_OPC_CHECKSUM_MATCH")
        end)
end

test("packing code stamps the simulation folder only where it agreed with the package before", function(a, b)
    SIM.buildAndPack(1)
    local cases = {
        {"never agreed", function() end},
        {"agreed with another package", function(folder)
            same(SIM.decide(), "UNPACKED_NO_TARGET")
            t.shell("cp %s/m.zvxc %s/m.zvxc", a .. "3", folder)
        end},
    }
    t.moveTo(a .. "3")
    SIM.buildAndPack(3)
    for _, case in ipairs(cases) do
        local name, arrange = table.unpack(case)
        local folder = t.moveTo(b .. name:gsub(" ", "_"))
        t.shell("cp %s/m.zvxc %s", a, folder)
        arrange(folder)
        local own = SIM.build(2)
        CODER.buildAndPack()

        local reason = SIM.decide()
        assert(reason ~= "UNPACK_SKIP_OPC_CHECKSUM_MATCH", name .. ": the stamp made an agreement")
        same({name, reason}, {name, "UNPACKED_TARGET_CHECKSUM_MISMATCH"})
        assert(t.read(folder .. "/" .. SIM.files[2]) ~= own[SIM.files[2]], name)
    end
end)

test("the merge of shared utilities sees exactly the files of the package", function(_, b)
    local files = SIM.buildAndPack()
    local cases = {
        {"a stray file in the side folder", function(side) t.write(side .. "/stale.h", "stale") end},
        {"a link in its place", function(side, outside)
            t.write(outside .. "/foreign.h", "foreign")
            t.shell("ln -s %s %s", outside, side)
        end},
    }
    for i, case in ipairs(cases) do
        local name, arrange = table.unpack(case)
        local folder, outside = t.moveTo(b .. i), b .. i .. "_outside"
        t.shell("mkdir -p %s", folder .. "/zvprj/sim")
        arrange(folder .. "/zvprj/sim/_sharedutils_packaged", outside)
        same(SIM.decide(), "UNPACKED_NO_TARGET")
        same({name, t.files(folder)}, {name, files})
    end
    same(t.shell("ls %s", b .. "2_outside"), "foreign.h")
end)

test("a target without its target file is not packed, and says which file is missing", function(a)
    local WEBVIEW = targets.ZVWEBVIEW
    WEBVIEW.buildAndPack(1)
    local package = t.read(a .. "/m.zvxc")
    local cases = {
        {WEBVIEW, "missingTargetFile", function() os.remove(a .. "/" .. WEBVIEW.files[1]) end},
        {CODER, "missingTargetFile", function() os.remove(a .. "/" .. CODER.files[1]) end},
        {CODER, "unknownTargetFile", function() t.refuse("coder.internal.infoVXDPostBuild") end},
    }
    for _, case in ipairs(cases) do
        local target, key, breakIt = table.unpack(case)
        target.unpack()
        target.build(2)
        breakIt()
        local failure = fails(key, target.pack, true)
        assert(failure.message:find("'m'") and failure.message:find("Build the target again"), failure.message)
        if key == "missingTargetFile" then
            assert(failure.message:find(target.files[1], 1, true), failure.message)
        end
        assert(t.read(a .. "/m.zvxc") == package, key .. ": the package changed")
        t.replace("coder.internal.infoVXDPostBuild", nil)
    end
end)

test("a compiled extension that has gone is restored only for the compiler that built it", function(_, b)
    SIM.buildAndPack()
    t.moveTo(b)
    same(SIM.decide(), "UNPACKED_NO_TARGET")
    os.remove(b .. "/m_sim.so")
    host.compiler = "another"
    same(SIM.decide(), "UNPACK_SKIP_UNSUPPORTED_COMPILER")
    same(t.read(b .. "/m_sim.so"), nil)
    host.compiler = "gcc"
    same(SIM.decide(), "UNPACKED_EXTRA_CHECKS")
end)

test("a link below the cache folder is replaced, and what it leads to stays untouched", function(_, b)
    local RAPID = targets.RAPID
    local function rapidRunTimeParameters()
        same(host.call(1, "zvcache.varx_unpackZVCacheRapidAccelRTP", "m"), true)
        return "UNPACKED_NO_TARGET"
    end
    -- A name, the link, whether the build has charts, and the unpack when it is not the mode's own.
    local cases = {
        {"SIM", "zvprj/sim/m"},
        {"SIM", "zvprj"},
        {"SIM", "zvprj/sim/m/klvinternal"}, -- where the mark and the stamp go
        {"SIM", "zvprj/sim/_sharedutils"}, -- the live folder that the merge writes into
        {"SIM", "zvprj/_jitprj", true},
        {"SIM", "zvprj/_cxprj/precompile", true},
        {"ACCEL", "zvprj/sim/m"}, -- the simulation folder that the accelerator writes into
        {"RAPID", "zvprj/sim"}, -- on the way to the shared utilities
        {"RAPID", "zvprj/raccel/m", false, rapidRunTimeParameters},
        {"CODER", "code/zvprj/code/m"},
        {"CODER", "code/zvprj/code/m/klvinternal"},
        {"CODER_TOP", "code/m_code"},
        {"VRX_TG", "zvprj/vrx/2026-2/TestGeneration/m"},
        {"ZVWEBVIEW", "zvprj/zvwebview/m"},
        {"VARCACHE", "zvprj/sim/varcache/m"},
    }
    local outside = b .. "_outside"
    for i, case in ipairs(cases) do
        local name, link, charts, unpack = table.unpack(case)
        local target = targets[name]
        t.moveTo(b .. "_built" .. i)
        local files = target.buildAndPack(1, charts)
        local folder = t.moveTo(b .. i)
        t.shell("rm -rf %s && mkdir -p %s && echo kept > %s/kept", outside, outside, outside)
        t.shell("mkdir -p %s && ln -s %s %s", (folder .. "/" .. link):match("(.*)/"), outside, folder .. "/" .. link)

        same({name, link, (unpack or target.decide)()}, {name, link, "UNPACKED_NO_TARGET"})
        same({name, link, t.shell("find %s -mindepth 1", outside)}, {name, link, outside .. "/kept"})
        same({name, link, t.shell("test -L %s || echo real", folder .. "/" .. link)}, {name, link, "real"})
        if not unpack then
            holds(folder, files)
            same({name, link, target.decide()}, {name, link, "UNPACK_SKIP_OPC_CHECKSUM_MATCH"})
        end
    end

    -- The code-generation folder is the host's setting, and may be a link of the user's.
    local folder = t.moveTo(b .. "_code")
    t.shell("rm -rf %s && mkdir -p %s && ln -s %s %s/code", outside, outside, outside, folder)
    same(CODER.decide(), "UNPACKED_NO_TARGET")
    assert(t.read(outside .. "/zvprj/code/m/m.c"), "the code went elsewhere")
    same(t.shell("test -L %s/code && echo link", folder), "link")
end)

test("an unpack that failed behind a replaced link is done again in whole", function(_, b)
    local files = SIM.buildAndPack()
    t.moveTo(b)
    local outside = b .. "_outside"
    t.shell("mkdir -p %s && ln -s %s %s/zvprj", outside, outside, b)
    t.refuse("Zorvel.ModelReference.ProtectedModel.extractSharedUtils")
    fails("mergeSimSharedUtilsError", SIM.unpack)
    t.replace("Zorvel.ModelReference.ProtectedModel.extractSharedUtils", nil)
    same(SIM.decide(), "UNPACKED_TARGET_CHECKSUM_MISMATCH")
    holds(b, files)
    same(t.shell("find %s -mindepth 1", outside), "")
end)
