-- A pack reads the build through its links, as the build does, and writes through none.
local t = require("harness")
local targets = require("targets")
local test, same, fails = t.test, t.same, t.fails

-- Moves what lies at the place of the build out of it, and leaves a link to it there.
local function linkOut(folder, place, outside)
    local path = folder .. "/" .. place
    t.shell("mkdir -p %s && mv %s %s && ln -s %s %s", outside:match("(.*)/"), path, outside, outside, path)
end

-- Each file and its content, of a folder or of a file, or nothing.
local function snapshot(path)
    return (t.run("if test -e %s; then find %s | sort; find %s -type f | sort | xargs -r md5sum; fi", path, path, path))
end

-- A package of the last row would join the next one's folder.
local function forgetPackage(folder)
    t.shell("rm -f %s", folder .. "/m.zvxc")
end

-- In another folder, as on another machine: the package brings back the build's files.
local function restoredElsewhere(folder, name, place, files)
    local elsewhere = t.moveTo(folder)
    same({name, place, targets[name].decide()}, {name, place, "UNPACKED_NO_TARGET"})
    for file, content in pairs(files) do
        if not file:find("_sharedutils") then
            same({name, file, t.read(elsewhere .. "/" .. file)}, {name, file, content})
        end
    end
    forgetPackage(elsewhere)
end

test("a pack reads the build through links to folders, as the build does", function(a, b)
    local cases = {
        {"ACCEL", "zvprj/sim/m/klvinternal"}, -- the build information of its simulation folder
        {"CODER_TOP", "code/zvprj/code/m/klvinternal"},
        {"ZVWEBVIEW", "zvprj/zvwebview/m/pages"},
        {"SIM", "zvprj/_cxprj/m/c1", true}, -- a chart folder
        {"VRX_TG", "zvprj/vrx/2026-2/TestGeneration/m/sub"},
    }
    for i, case in ipairs(cases) do
        local name, place, charts = table.unpack(case)
        local target = targets[name]
        local folder = t.moveTo(a .. i)
        target.unpack()
        local files = target.build(1, charts)
        linkOut(folder, place, a .. i .. "_outside/" .. place:match("[^/]*$"))
        target.pack(true)
        restoredElsewhere(b .. i, name, place, files)
    end
end)

test("a link that leads nowhere or round in a loop fails the pack, naming it", function(a)
    local cases = {
        {"SIM", "zvprj/sim/m/gone.c", "nowhere"},
        {"SIM", "m_sim.so", "nowhere"}, -- a kind of one file
        {"ACCEL", "zvprj/sim/m", "nowhere"}, -- on the way to a folder that a kind collects
        {"ZVWEBVIEW", "zvprj/zvwebview/m/m.md5", "nowhere"}, -- the target file
        {"ZVWEBVIEW", "zvprj/zvwebview/m/self", "self"},
        {"ZVWEBVIEW", "zvprj/zvwebview/m/pages/up", ".."},
        {"ZVWEBVIEW", "zvprj/zvwebview/m/pages/top", "../../.."},
    }
    for i, case in ipairs(cases) do
        local name, place, leadsTo = table.unpack(case)
        local target = targets[name]
        local folder = t.moveTo(a .. i)
        target.unpack()
        target.build(1)
        t.shell("rm -rf %s && ln -s %s %s", folder .. "/" .. place, leadsTo, folder .. "/" .. place)

        local failure = fails("brokenLink", target.pack, true)
        assert(failure.message:find("'" .. folder .. "/" .. place .. "'", 1, true), failure.message)
        same({name, place, t.read(folder .. "/m.zvxc")}, {name, place, nil})
    end
end)

test("a pack or an edit that would write through a link fails before it writes anything, naming the link", function(a, b)
    -- A mode, where the link stands, and "nowhere" where it leads nowhere, "release" for a change of release,
    -- or the mode that was packed there first.
    local cases = {
        {"SIM", "zvprj/sim/m/klvinternal"}, -- where the info file and the marks go
        {"CODER", "code/zvprj/code/m/klvinternal"},
        {"CODER", "zvprj/sim/m", "SIM"}, -- the simulation folder, whose agreement the pack carries forward
        {"RAPID", "zvprj/raccel/m/klvinternal"},
        {"ACCEL", "zvprj/accel/m/klvinternal"},
        {"CODER_TOP", "code/m_code"},
        {"VARCACHE", "zvprj/sim/varcache/m"},
        {"SIM", "zvprj/sim/m"}, -- the build folder
        {"SIM", "zvprj"}, -- on the way to it
        {"VRX_TG", "zvprj/vrx/2026-2/TestGeneration/m"},
        {"SIM", "zvprj/sim/m/klvinternal/zorvel_cache.xml"},
        {"ZVWEBVIEW", "m.zvxc"}, -- an edit
        {"ZVWEBVIEW", "m.zvxc", "nowhere"}, -- a first pack
        {"ZVWEBVIEW", "m.zvxc", "release"},
    }
    for i, case in ipairs(cases) do
        local name, place, how = table.unpack(case)
        local target = targets[name]
        local folder = t.moveTo(a .. i)
        local path, outside = folder .. "/" .. place, a .. i .. "_outside/" .. place:match("[^/]*$")
        if targets[how] then
            targets[how].buildAndPack(1)
        end
        target.buildAndPack(1)
        target.unpack()
        target.build(2)
        if how == "nowhere" then
            forgetPackage(folder)
            t.shell("ln -s %s %s", outside, path)
        else
            linkOut(folder, place, outside)
        end
        local package, before = t.read(folder .. "/m.zvxc"), snapshot(outside)

        local write = how == "release" and function() zvcache.varx_updateZVCacheRelease(folder .. "/m.zvxc", "2026-1") end
            or function() target.pack(true) end
        local failure = fails("linkWhereCacheWrites", write)
        assert(failure.message:find("'" .. path .. "'", 1, true), failure.message)
        same({name, place, t.read(folder .. "/m.zvxc") == package}, {name, place, true})
        same({name, place, t.shell("readlink %s", path), snapshot(outside)}, {name, place, outside, before})
        -- The refusal is no failure of the next unpack. A folder free of links says that its pack failed, so
        -- that the next build packs again; the mark of one behind a link would go through it.
        target.unpack()
        if how ~= "release" then
            local ownFolderIsFree = place == "m.zvxc" or targets[how] ~= nil
            local again = select(2, pcall(target.pack, false))
            same({name, place, again and again.id}, {name, place, ownFolderIsFree and "Zorvel:cache:linkWhereCacheWrites" or nil})
            if not ownFolderIsFree then
                -- No mark can say that this build was not packed, so the message asks for the target to be
                -- built again; with the link replaced by a copy, that build is packed.
                assert(failure.message:find("build the target again", 1, true), failure.message)
                t.shell("rm %s && cp -R %s %s", path, outside, path)
                target.unpack()
                local files = target.build(3)
                target.pack(true)
                restoredElsewhere(b .. i, name, place, files)
            end
        end
        forgetPackage(folder)
    end
end)
