local t = require("harness")
local targets = require("targets")
local test, same, fails = t.test, t.same, t.fails

local statusBar, updateBuildInfo = "Zorvel.packagedmodel.setStatusBarMessage", "Zorvel.ModelReference.common.updateBuildInfo"
local merge = "Zorvel.ModelReference.ProtectedModel.extractSharedUtils"

for name, target in pairs(targets) do
    for _, withCharts in ipairs(target.chart and {false, true} or {false}) do
        test(name .. " is restored into an empty folder" .. (withCharts and " with its charts" or ""), function(a, b)
            same(target.decide(), "UNPACK_SKIP_MISSING_OPC")
            local files = target.build(1, withCharts)
            target.pack(true)
            same(target.decide(), "UNPACK_SKIP_OPC_CHECKSUM_MATCH")

            t.moveTo(b)
            same(target.decide(), "UNPACKED_NO_TARGET")
            same(t.files(b), files)
            same(target.decide(), "UNPACK_SKIP_OPC_CHECKSUM_MATCH")
            target.pack(false)
            assert(t.read(b .. "/m.zvxc") == t.read(a .. "/m.zvxc"), "there was nothing to pack")
        end)
    end

    test(name .. " is restored in whole after an unpack that did not finish", function(_, b)
        local files = target.buildAndPack()
        t.moveTo(b)
        local obstacle = b .. "/" .. target.files[2]
        t.write(obstacle, "in the way")
        t.shell("chmod a-w %s", obstacle)
        fails("cannotUnpackFile", target.unpack)
        assert(zvcache.varx_isEmptyZVCacheModelInfo())

        os.remove(obstacle)
        t.write(b .. "/" .. target.files[1], files[target.files[1]])
        same(target.decide(), "UNPACKED_TARGET_CHECKSUM_MISMATCH")
        same(t.files(b), files)
        same(target.decide(), "UNPACK_SKIP_OPC_CHECKSUM_MATCH")
    end)
end

test("one package holds all ten modes, and repacking one leaves the others", function(a, b)
    local expected = {}
    for name, target in pairs(targets) do
        t.moveTo(a .. name)
        expected[name] = target.buildAndPack(1, target.chart ~= nil)
    end
    t.moveTo(a .. "again")
    expected.ZVWEBVIEW = targets.ZVWEBVIEW.buildAndPack(2)
    for name, target in pairs(targets) do
        t.moveTo(b .. name)
        same(target.decide(), "UNPACKED_NO_TARGET")
        same(t.files(b .. name), expected[name])
    end
end)

test("each mode tells the host what it is doing, in order", function(a, b)
    local function expected(folder)
        local function built(anchor, isCode) return ("updateBuildInfo|{}|%s/%s|%s"):format(folder, anchor, isCode) end
        local function mergeOf(name, year, top, isCode)
            local root = isCode and folder .. "/code" or folder
            local live = isCode and '{"SharedUtilsTgtDir" = "zvprj/code/_sharedutils"}' or '{"SharedUtilsSimDir" = "zvprj/sim/_sharedutils"}'
            return table.concat({"extractSharedUtils", folder .. "/m.zvxc", root .. (isCode and "/zvprj/code" or "/zvprj/sim"),
                isCode and "QCG" or "", name .. "_2026-2_linux64", year, top, root, live, "true"}, "|")
        end
        local bar, charts = "setStatusBarMessage|", "clear|m_sfun.so"
        return {
            SIM = {bar .. "PhaseUnpackingSIM|top|m", "clear|m_sim.so", mergeOf("simsharedutils", 2015, "top"), charts,
                built("zvprj/sim/m", false), bar .. "|top"},
            ACCEL = {bar .. "PhaseUnpackingAccel|m", "clear|m_accel.so", mergeOf("accelSharedUtils", 2016, "m"),
                built("zvprj/accel/m", false), charts, bar .. "|m"},
            RAPID = {bar .. "PhaseUnpackingRapidAccel|m", mergeOf("rapidAcceleratorSharedUtils", 2015, "m"), charts,
                built("zvprj/raccel/m", false), bar .. "|m"},
            CODER = {bar .. "PhaseUnpackingCoder|top|m", mergeOf("coderSharedUtils_x", 2018, "top", true), charts,
                built("code/zvprj/code/m", true), bar .. "|top"},
            CODER_TOP = {bar .. "PhaseUnpackingCoderTop|m|m", mergeOf("coderTopSharedUtils_x", 2018, "m", true), charts,
                built("code/m_code", true), bar .. "|m"},
            ZVWEBVIEW = {bar .. "PhaseUnpackingZVWebView|m|m", bar .. "|m"},
        }
    end
    for name, target in pairs(targets) do
        t.moveTo(a .. name)
        target.buildAndPack()
        t.moveTo(b .. name)
        local calls = t.spy(statusBar, "clear", merge, updateBuildInfo)
        target.unpack()
        same(calls, expected(b .. name)[name] or {})
    end
end)

test("an accelerator target switches between compiled and virtual machine", function(a, b)
    local ACCEL, bitcode = targets.ACCEL, "zvprj/accel/m/m_top_vm.bc"
    host.loadModel("m")
    ACCEL.buildAndPack()
    local function packForVirtualMachine()
        same({engine.unpackAccel("m"), engine.packAccel("m", false, true, false)}, {})
        return t.shell("unzip -Z1 %s/m.zvxc", a)
    end
    assert(packForVirtualMachine():find("m_accel.so"), "without its bitcode it is not packed")
    t.write(a .. "/" .. bitcode, "bitcode")
    assert(not packForVirtualMachine():find("m_accel.so"))

    t.moveTo(b)
    host.compiler = "another"
    local calls = t.spy("zv")
    same(engine.unpackAccel("m"), nil)
    assert(ACCEL.record().isVMTarget)
    same(calls, {"zv|vmsims|clear|memory"})
    same(t.files(b), {[bitcode] = "bitcode", ["zvprj/accel/m/m.c"] = "zvprj/accel/m/m.c 1", ["zvprj/layout.marker"] = "zvprj/layout.marker 1"})

    ACCEL.build(2)
    same(engine.packAccel("m", false, false, false), nil)
    host.compiler = "gcc"
    t.moveTo(b .. "2")
    same(ACCEL.decide(), "UNPACK_SKIP_UNSUPPORTED_COMPILER")
    host.compiler = "another"
    ACCEL.unpack()
    same(t.files(b .. "2")["m_accel.so"], "m_accel.so 2")
end)

test("two target suffixes lie side by side", function(_, b)
    local CODER, files = targets.CODER, {}
    for version, suffix in ipairs({"x", "y"}) do
        CODER.unpack(suffix)
        files[suffix] = CODER.build(version)
        CODER.pack(true)
    end
    for suffix, expected in pairs(files) do
        t.moveTo(b .. suffix)
        same(CODER.decide("z"), "UNPACK_SKIP_UNSUPPORTED_MODE")
        CODER.unpack(suffix)
        same(t.files(b .. suffix), expected)
    end
end)

test("each code target restores its own code, and each unpack decides on its own", function(a, b)
    local function unpackers(suffix)
        return {CODER = function() targets.CODER.unpack(suffix) end,
                CODER_TOP = function() targets.CODER_TOP.unpack(false, suffix) end}
    end
    for name, target in pairs({CODER = targets.CODER, CODER_TOP = targets.CODER_TOP}) do
        t.moveTo(a .. name)
        local expected = {}
        for version, suffix in ipairs({"x", "y"}) do
            host.codeTarget = suffix
            unpackers(suffix)[name]()
            for file, content in pairs(target.build(version)) do expected[file] = content end
            target.pack(true)
        end

        local folder = t.moveTo(b .. name)
        local function decide(suffix)
            host.codeTarget = suffix
            unpackers(suffix)[name]()
            return target.record().unpackReason:getLiteral()
        end
        same({decide("x"), decide("y")}, {"UNPACKED_NO_TARGET", "UNPACKED_NO_TARGET"})
        -- What both targets share (the folder marker, the executable) holds the one restored last.
        same(t.files(folder), expected)
        same({decide("x"), decide("y")}, {"UNPACK_SKIP_OPC_CHECKSUM_MATCH", "UNPACK_SKIP_OPC_CHECKSUM_MATCH"})

        t.shell("rm -rf %s/code/zvprj/y/m %s/code/m_y", folder, folder)
        same({decide("x"), decide("y")}, {"UNPACK_SKIP_OPC_CHECKSUM_MATCH", "UNPACKED_NO_TARGET"})
        same(t.files(folder), expected)
    end
end)

test("executables can be run, and are left out when either side wants code only", function(a, b)
    local TOP = targets.CODER_TOP
    TOP.buildAndPack()
    targets.RAPID.buildAndPack()
    t.moveTo(b)
    TOP.unpack()
    targets.RAPID.unpack()
    t.shell("test -x %s/code/m -a -x %s/zvprj/raccel/m/m", b, b)

    t.moveTo(b .. "2")
    TOP.unpack(true)
    same(t.read(b .. "2/code/m"), nil)
    TOP.pack(true)
    t.moveTo(a .. "2")
    TOP.unpack(false)
    assert(TOP.record().unpacked and not t.read(a .. "2/code/m"))
end)

test("an executable that holds the packed bytes is up to date only when it can run", function(a, b)
    local executables = {RAPID = "zvprj/raccel/m/m", CODER_TOP = "code/m"}
    for name in pairs(executables) do targets[name].buildAndPack() end
    for name, executable in pairs(executables) do
        for mode, expected in pairs({["a+x"] = "UNPACK_SKIP_TARGET_CHECKSUM_MATCH", ["a-x"] = "UNPACKED_EXTRA_CHECKS"}) do
            local folder = t.moveTo(b .. name .. mode)
            -- The build as an archive that keeps no permissions brings it.
            t.shell("cp -r %s/zvprj %s/code %s && find %s -name zorvel_cache.xml -delete && chmod %s %s/%s",
                a, a, folder, folder, mode, folder, executable)
            same({name, mode, targets[name].decide()}, {name, mode, expected})
            t.shell("test -x %s/%s", folder, executable)
        end
    end
end)

test("an executable that is already restored but has another name outside gets its execute bits alone", function(a, b)
    targets.CODER_TOP.buildAndPack()
    t.moveTo(b)
    local outside = b .. "-outside"
    t.write(outside, t.read(a .. "/code/m"))
    t.shell("mkdir -p %s/code && ln %s %s/code/m", b, outside, b)
    targets.CODER_TOP.unpack()
    t.shell("test -x %s/code/m && ! test -x %s", b, outside)
    same(t.read(b .. "/code/m"), t.read(outside))
end)

test("a build folder comes back although its target file, which lies outside it, is still there", function(a)
    targets.CODER_TOP.buildAndPack()
    targets.ACCEL.buildAndPack()
    t.shell("rm -r %s/code/m_code %s/zvprj/accel", a, a)
    same({targets.CODER_TOP.decide(), targets.ACCEL.decide()}, {"UNPACKED_EXTRA_CHECKS", "UNPACKED_NO_TARGET"})
    assert(t.read(a .. "/code/m_code/main.c") and t.read(a .. "/zvprj/accel/m/m.c"))
end)

-- All ten modes built in one folder without a package, so that each mode's kinds collect whatever of the
-- others' files lies where they look, and then packed.
local function buildAndPackAll(version)
    for _, target in pairs(targets) do target.build(version) end
    for _, target in pairs(targets) do
        target.unpack()
        target.pack(true)
    end
end

test("a restore that changes another mode's target file makes that mode restore in whole", function(a, b)
    buildAndPackAll(1)
    t.moveTo(b)
    -- Two modes that restore copies of each other's files settle once both have restored them.
    local function settled()
        local all = true
        for _, target in pairs(targets) do all = target.decide() == "UNPACK_SKIP_OPC_CHECKSUM_MATCH" and all end
        return all
    end
    assert(settled() or settled() or settled(), "the folders keep restoring each other")

    -- Each mode restores a second package into a copy of `b`, whose folders all agree with the first. Every
    -- other mode whose files that restore changed must then restore itself in whole from the second.
    os.remove(t.moveTo(a .. "2") .. "/m.zvxc")
    buildAndPackAll(2)
    local targetFilesWritten = {}
    for writer, target in pairs(targets) do
        t.shell("cp -a %s %s", b, b .. writer)
        local folder = t.moveTo(b .. writer)
        local before = t.files(folder)
        target.unpack()
        local after = t.files(folder)
        for name, other in pairs(targets) do
            local changed = false
            for _, file in ipairs(other.files) do changed = changed or before[file] ~= after[file] end
            if name ~= writer and changed then
                if before[other.files[1]] ~= after[other.files[1]] then
                    targetFilesWritten[#targetFilesWritten + 1] = writer .. " writes the target file of " .. name
                end
                t.shell("cp -a %s %s", folder, folder .. name)
                local copy = t.moveTo(folder .. name)
                same({writer, name, other.decide()}, {writer, name, "UNPACKED_TARGET_CHECKSUM_MISMATCH"})
                local restored, expected = {}, {}
                for _, file in ipairs(other.files) do
                    restored[file], expected[file] = t.read(copy .. "/" .. file), file .. " 2"
                end
                same({writer, name, restored}, {writer, name, expected})
                t.moveTo(folder)
            end
        end
    end
    table.sort(targetFilesWritten)
    same(targetFilesWritten, {"ACCEL writes the target file of SIM", "CODER writes the target file of CODER_TOP",
        "CODER_TOP writes the target file of CODER"})
end)

test("another mode's folder counts as unfinished once a restore has changed other files in it", function(a, b)
    for _, case in ipairs({{"ACCEL", "SIM"}, {"CODER_TOP", "CODER"}}) do
        local writer, owner = targets[case[1]], targets[case[2]]
        local built, restored = t.moveTo(a .. case[1]), b .. case[1]
        os.remove(built .. "/m.zvxc")
        owner.buildAndPack(1)
        t.moveTo(restored)
        owner.unpack()
        -- The writer's copy of a file in the owner's folder differs from the owner's; the target file does not.
        t.moveTo(built)
        local file = owner.files[2]
        t.write(built .. "/" .. file, "changed since")
        writer.buildAndPack(1)
        t.moveTo(restored)
        writer.unpack()
        same({case[1], owner.decide(), t.read(restored .. "/" .. file)},
            {case[1], "UNPACKED_TARGET_CHECKSUM_MISMATCH", file .. " 1"})
    end
end)

test("packing code also stamps the simulation folder, unless no such target is built", function(a)
    targets.SIM.buildAndPack()
    for version, expected in ipairs({"UNPACK_SKIP_OPC_CHECKSUM_MATCH", "UNPACK_SKIP_TARGET_CHECKSUM_MATCH"}) do
        host.switches.NoSimTargetForBuild = version - 1
        targets.CODER.buildAndPack(version)
        same(targets.SIM.decide(), expected)
    end
    host.switches.NoSimTargetForBuild = 0
end)

test("the run-time parameters are restored alone, and a failure is only a no", function(_, b)
    local function restore() return host.call(1, "zvcache.varx_unpackZVCacheRapidAccelRTP", "m") end
    same(restore(), false)
    targets.RAPID.buildAndPack()
    t.moveTo(b)
    same(restore(), true)
    same(t.files(b), {["zvprj/raccel/m/build_rtp.vxd"] = "zvprj/raccel/m/build_rtp.vxd 1"})
    same({zvcache.varx_unpackZVCacheRapidAccelRTP("m")}, {})

    t.write(b .. "/m.zvxc", "no archive")
    same(restore(), false)
    assert(zvcache.varx_isEmptyZVCacheModelInfo())
end)

test("the variable cache waits for a later pack when asked to, and for a parallel build", function(a, b)
    local VARCACHE, package = targets.VARCACHE, a .. "/m.zvxc"
    VARCACHE.build()
    host.parallelBuild = true
    VARCACHE.pack(true)
    assert(not VARCACHE.record().toBePacked)
    host.parallelBuild = false
    engine.packVarCache("m", true, true, "CODE_GENERATION")
    same(engine.isZVCacheAvailable("m", a), nil)

    targets.CODER.buildAndPack()
    local packed = t.read(engine.isZVCacheAvailable("m", a))
    VARCACHE.pack(false)
    assert(t.read(package) == packed, "nothing was built and there is a package")
    t.moveTo(b)
    same(VARCACHE.decide(), "UNPACKED_NO_TARGET")

    os.remove(b .. "/m.zvxc")
    VARCACHE.pack(false)
    assert(t.read(b .. "/m.zvxc"))
end)

test("the verification gateways name the modes that they take", function()
    targets.SIM.unpack()
    assert(fails("notAVerificationMode", zvcache.varx_packZVCacheVRX, "m", zvcache.Modes.CODER, true).message:find("VRX_TG"))
    fails("invalidInput", zvcache.varx_unpackZVCacheVRX, "m", 7)
    assert(zvcache.varx_isEmptyZVCacheModelInfo())
end)
