-- The support library of batch scripts, loaded into the batch loader's private state before the
-- script runs. A batch table lists masks ("ui/" or "ui/*": everything below ui/; "-ui/big*": not
-- those), nested lists, AsAtlas blocks and functions; Load walks it. The natives _AddFiles,
-- SetFlags, Start, GetNextFile, _StartAtlas and _EndAtlas come from the loader. Scratch state lives
-- in the globals file and exclude.

-- Every index key below mask goes through _AddFiles (added, or removed with exclude).
function DoAddFiles(mask, exclude, recurse)
  file = ""
  while true do
    file = GetNextFile(mask, file, recurse)
    if file == "" then
      return
    end
    _AddFiles(file, exclude, false)
  end
end

-- The mask without one trailing '*'.
function CleanFiles(mask)
  if string.sub(mask, -1) == "*" then
    return string.sub(mask, 1, -2)
  end
  return mask
end

-- The names directly below mask.
function Add(mask)
  DoAddFiles(CleanFiles(mask), false, false)
end

-- The names in the whole tree below mask.
function AddTree(mask)
  DoAddFiles(CleanFiles(mask), false, true)
end

function Exclude(mask)
  DoAddFiles(CleanFiles(mask), true, false)
end

function ExcludeTree(mask)
  DoAddFiles(CleanFiles(mask), true, true)
end

-- An element of a batch table that packs the images of t into one atlas named t.name.
function AsAtlas(t)
  local name = t.name or ""
  return function()
    _StartAtlas(name)
    Load(t)
    _EndAtlas()
  end
end

-- A mask of a batch table: always recursive; a leading '-' excludes.
function HandleMask(mask)
  exclude = false
  if string.sub(mask, 1, 1) == "-" then
    mask = string.sub(mask, 2)
    exclude = true
  end
  mask = CleanFiles(mask)
  DoAddFiles(mask, exclude, true)
end

-- Walks the array part of a batch table in order, up to its first nil.
function Load(t)
  local i = 1
  while t[i] ~= nil do
    local element = t[i]
    if type(element) == "table" then
      Load(element)
    elseif type(element) == "function" then
      element()
    else
      HandleMask(element)
    end
    i = i + 1
  end
end
