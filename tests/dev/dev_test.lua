local t = require("harness")
local test, same = t.test, t.same

local dev = os.getenv("DEV")

-- Runs ./dev with stand-ins for the commands of these names, each a shell script; what they print is kept.
-- `program` is ./dev itself unless given.
local function runWith(folder, commands, ...)
    for name, script in pairs(commands) do
        t.write(folder .. "/bin/" .. name, "#!/bin/sh\n" .. script .. "\n")
    end
    t.shell("chmod +x %s/bin/*", folder)
    local program = commands.program or dev
    commands.program = nil
    return t.run((commands.prefix or "") .. " env PATH=%s:\"$PATH\" %s " .. ("%s "):rep(select("#", ...)),
        folder .. "/bin", program, ...)
end

-- A copy of ./dev in a folder of its own, which it takes for the project.
local function copyOfDev(folder)
    t.shell("mkdir -p %s/project && cp %s %s/project/dev", folder, dev, folder)
    return folder .. "/project/dev"
end

local function remedyOf(output)
    local command, again = ("\n" .. output):match("\ndev: as root, run '([^']*)', then '(.*)' again$")
    return command or output, again
end

test("where ./dev cannot install, it names all that the command needs and repeats the command as typed", function(a)
    local refusing = {["dpkg-query"] = "exit 1", ["apt-get"] = "exit 100", sudo = "exit 1"}
    local command, again = remedyOf(runWith(a, refusing, "lint"))
    assert(command:find("^apt%-get install %-y %-%-no%-install%-recommends g%+%+ .* clang%-tidy$"), command)
    same(again, dev .. " lint")

    -- Before, it asked for the packages of the tests, and once they were there, for those of the build.
    local output, code = runWith(a, refusing, "test", "-R", "my work", "it's")
    command, again = remedyOf(output)
    same(code, 1)
    for _, package in ipairs({"cmake", "libxerces-c-dev", "libgtest-dev", "python3-docx", "unzip"}) do
        assert((" " .. command .. " "):find(" " .. package .. " ", 1, true), package .. " in " .. command)
    end
    same(again, dev .. [[ test -R my\ work it\'s]])
    same(t.shell("bash -c %s %s", [[eval "set -- $0"; printf '%s|' "$@"]], (again:gsub("^%S+ ", ""))),
        "test|-R|my work|it's|")
end)

test("./dev asks sudo without a terminal as it will use it, and a rule without a password serves", function(a)
    local user = ""
    if t.shell("id -u") == "0" then
        -- Root installs without sudo; a user who may not write the folder can run ./dev there all the same.
        t.shell("chmod -R a+rX %s && chmod a+x %s", a, a:match("(.*)/"))
        user = "setpriv --reuid=65534 --regid=65534 --clear-groups"
    end
    local output, code = runWith(a, {
        prefix = user,
        program = copyOfDev(a),
        ["dpkg-query"] = "exit 1",
        -- As sudo is with a rule that needs no password and no terminal to ask on: `-v` still wants one.
        sudo = [[[ "$1" = -n ] || exit 1; shift; [ "$1" = -v ] && exit 1; exec "$@"]],
        ["apt-get"] = "echo \"apt-get $*\" >&2",
        cmake = "exit 0",
    }, "build")
    same({code, output:find("\ndev: installing g++ cmake ", 1, true) ~= nil and "" or output}, {0, ""})
end)

test("./dev test shows why each skipped test skipped, and keeps the exit code of the tests", function(a)
    local log = [[
1/3 Test: Faults.APackThatFillsTheDisk/Fresh  # GetParam() = false
Output:
----------------------------------------------------------
[ RUN      ] Faults.APackThatFillsTheDisk/Fresh
tests/engine/FaultsTest.cpp:318: Skipped
the root of this process is no mount point
[  SKIPPED ] Faults.APackThatFillsTheDisk/Fresh (1 ms)
<end of output>
2/3 Test: engine/decisions_test.lua
Output:
----------------------------------------------------------
ok  one case
skip another case: this user reads every file
<end of output>
3/3 Test: Naming.Passes
Output:
----------------------------------------------------------
[       OK ] Naming.Passes (0 ms)
<end of output>
]]
    t.write(a .. "/LastTest.log", log)
    local output, code = runWith(a, {
        program = copyOfDev(a),
        ["dpkg-query"] = "printf installed",
        cmake = "exit 0",
        ctest = ("mkdir -p build/sanitize/Testing/Temporary && cp %s/LastTest.log build/sanitize/Testing/Temporary && exit 8")
            :format(a),
    }, "test")
    same(code, 8)
    same(output, table.concat({
        "dev: skipped Faults.APackThatFillsTheDisk/Fresh: the root of this process is no mount point",
        "dev: skipped engine/decisions_test.lua, the case another case: this user reads every file",
    }, "\n"))
end)

test("./dev lint says what it does before it begins", function(a)
    local output, code = runWith(a, {
        ["dpkg-query"] = "printf installed",
        cmake = "exit 0",
        ["clang-tidy"] = "echo linted",
    }, "lint")
    same(code, 0)
    local count = tonumber(output:match("^dev: running clang%-tidy on (%d+) files; this takes a minute or so\n"))
    assert(count and count > 50, output)
    same(select(2, output:gsub("linted", "")), count)
end)
