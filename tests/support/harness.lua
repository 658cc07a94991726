-- Tests as scripts. Each runs in an empty folder against a host with its defaults; a failure ends the
-- script with the test's name and a traceback.

local M = {}

local function quote(text)
    return "'" .. text:gsub("'", [['\'']]) .. "'"
end

-- Gives the command's output and exit code. Each "%s" stands for one quoted word.
function M.run(command, ...)
    local words = {...}
    for i, word in ipairs(words) do words[i] = quote(word) end
    local process = assert(io.popen(command:format(table.unpack(words)) .. " 2>&1"))
    local output = process:read("a")
    return (output:gsub("\n$", "")), select(3, process:close())
end

function M.shell(...)
    local output, code = M.run(...)
    assert(code == 0, output)
    return output
end

-- Nil for a missing file.
function M.read(path)
    local file <close> = io.open(path, "rb")
    return file and file:read("a")
end

function M.write(path, content)
    M.shell("mkdir -p %s", path:match("(.*)/"))
    local file <close> = assert(io.open(path, "wb"))
    file:write(content)
end

-- The contents of a build by file name, without what the cache itself keeps there.
function M.files(folder)
    local files = {}
    local command = "find %s -type f ! -name '*.zvxc' ! -name zorvel_cache.xml ! -name zorvel_cache.xml.pack_unfinished ! -path '*/_sharedutils_packaged/*'"
    for path in M.shell(command, folder):gmatch("[^\n]+") do
        files[path:sub(#folder + 2)] = M.read(path)
    end
    return files
end

local function show(value)
    if type(value) ~= "table" then
        return type(value) == "string" and ("%q"):format(value) or tostring(value)
    end
    local entries = {}
    for key, item in pairs(value) do entries[#entries + 1] = show(key) .. " = " .. show(item) end
    table.sort(entries)
    return "{" .. table.concat(entries, ", ") .. "}"
end

function M.same(actual, expected)
    if show(actual) ~= show(expected) then
        error(("\nexpected %s\n but got %s"):format(show(expected), show(actual)), 2)
    end
end

-- Gives the error, whose id must end in the key.
function M.fails(key, action, ...)
    local succeeded, failure = pcall(action, ...)
    if succeeded or type(failure) ~= "table" or not failure.id:find(":" .. key .. "$") then
        error(("expected the error %s but got %s"):format(key, succeeded and "none" or failure), 2)
    end
    assert(not failure.message:find("{%d}") and not failure.message:find(failure.id, 1, true), failure.message)
    return failure
end

local skipped = {}

-- Ends a test that cannot run here, saying why.
function M.skip(reason)
    error(setmetatable({reason = reason}, skipped))
end

local replaced = {}

function M.replace(name, replacement)
    replaced[name] = true
    host.functions[name] = replacement
end

function M.refuse(name)
    M.replace(name, function() error({id = "test:refused", message = "Refused."}) end)
end

-- Gives a list that gains one line for each call of these host functions.
function M.spy(...)
    local calls = {}
    for _, name in ipairs({...}) do
        M.replace(name, function(...)
            local words = {name:match("[^.]*$")}
            for _, argument in ipairs({...}) do
                words[#words + 1] = type(argument) == "table" and show(argument) or tostring(argument)
            end
            calls[#calls + 1] = table.concat(words, "|")
        end)
    end
    return calls
end

-- Moves the host to another folder, as if on another machine, with the packages of the one it is in.
function M.moveTo(folder)
    M.shell("mkdir -p %s && find %s -maxdepth 1 -name '*.zvxc' -exec cp {} %s ';'", folder, host.cacheFolder, folder)
    host.cacheFolder, host.codeGenFolder = folder, folder .. "/code"
    zvcache.varx_clearZVCacheSUTracker()
    zvcache.varx_removeAllZVCacheModelInfo()
    return folder
end

function M.test(name, body)
    local root = M.shell("mktemp -d")
    host.cacheFolder = root
    host.release, host.compiler, host.zvprjVersion, host.parallelBuild = "2026-2", "gcc", "1", false
    host.codeTarget = "code"
    local function traced(e)
        return getmetatable(e) == skipped and e or debug.traceback(tostring(e), 2)
    end
    local succeeded, failure = xpcall(body, traced, M.moveTo(root .. "/a"), root .. "/b")
    for function_ in pairs(replaced) do host.functions[function_] = nil end
    M.shell("rm -rf %s", root)
    if not succeeded and getmetatable(failure) == skipped then
        print(("skip %s: %s"):format(name, failure.reason))
        return
    end
    assert(succeeded, ("%s: %s"):format(name, failure))
    print("ok  " .. name)
end

return M
