local t = require("harness")
local test, same = t.test, t.same

local dev = os.getenv("DEV")

-- Runs ./dev with stand-ins for the commands of these names, each a shell script; what they print is kept.
local function runWith(folder, commands, ...)
    for name, script in pairs(commands) do
        t.write(folder .. "/bin/" .. name, "#!/bin/sh\n" .. script .. "\n")
    end
    t.shell("chmod +x %s/bin/*", folder)
    return t.run("PATH=%s:\"$PATH\" %s " .. ("%s "):rep(select("#", ...)), folder .. "/bin", dev, ...)
end

test("where ./dev cannot install, it names the command that it would have run", function(a)
    local output, code = runWith(a, {
        ["dpkg-query"] = "exit 1",
        ["apt-get"] = "exit 100",
        sudo = "exit 1",
    }, "lint")
    same(code, 1)
    same(output:match("[^\n]*$"),
        ("dev: as root, run 'apt-get install -y --no-install-recommends clang-tidy', then '%s lint' again"):format(dev))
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
