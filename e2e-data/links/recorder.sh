#!/bin/sh
printf '%s\n' "$1" >> '/work/wt/instance/e2e-data/links/opened.txt'
