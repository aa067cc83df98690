# The data files the show reads, by name: the generator makes them in the
# stage folder (tools/assetgen/), the install rules (dist/) and the page
# (web/) take them from there.
set(SHOW_DATA_NAMES fond.bmp debut.bmp fclairl.bmp fsmbrl.bmp font-4.bmp francais.txt anglais.txt
                    saturne.MOD)
foreach(k RANGE 9)
  list(APPEND SHOW_DATA_NAMES tb${k}.bmp)
endforeach()
