#!/bin/sh
# Contestant's program for "easy": prints the sum of the numbers in easy.in.
sum=0
for number in $(tr -d '\r' < easy.in); do
    sum=$((sum + number))
done
printf '%s\r\n' "$sum" > easy.res
